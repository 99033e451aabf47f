#include "services/analytics/browser_analytics_sink.h"

#include <emscripten/emscripten.h>

#include <cstdio>
#include <nlohmann/json.hpp>

namespace tb::analytics {
namespace {

// Appends events (a JSON array's text) to the array under `key`, keeping the last `keep`;
// an entry that is not an array starts a new one. 1 when stored.
// clang-format off
EM_JS(int, tb_analytics_append, (const char* key, const char* events, int keep), {
  try {
    var k = UTF8ToString(key);
    var list = [];
    try {
      list = JSON.parse(localStorage.getItem(k) || "[]");
    } catch (e) {
    }
    if (!Array.isArray(list)) list = [];
    list = list.concat(JSON.parse(UTF8ToString(events)));
    if (list.length > keep) list.splice(0, list.length - keep);
    localStorage.setItem(k, JSON.stringify(list));
    return 1;
  } catch (e) {
    return 0;
  }
});
// clang-format on

// clang-format off
EM_JS(double, tb_now_seconds, (), { return Date.now() / 1000; });
// clang-format on

}  // namespace

BrowserAnalyticsSink::BrowserAnalyticsSink(std::string key, std::string session, Log log)
    : key_(std::move(key)), session_(std::move(session)), log_(std::move(log)) {}

void BrowserAnalyticsSink::LogEvent(std::string_view name) {
  const nlohmann::json event{
      {"time", tb_now_seconds()}, {"session", session_}, {"name", std::string(name)}};
  // Names that are not valid UTF-8 are written with replacement characters, not dropped.
  if (!pending_.empty()) pending_ += ',';
  pending_ += event.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void BrowserAnalyticsSink::Flush() {
  if (pending_.empty()) return;
  const std::string events = "[" + pending_ + "]";
  pending_.clear();
  if (!tb_analytics_append(key_.c_str(), events.c_str(), static_cast<int>(kKeep)) && log_ &&
      !warned_) {
    warned_ = true;
    log_("ANALYTICS: the browser's storage refused events (full or disabled)");
  }
}

std::string BrowserAnalyticsSink::NewSessionId() {
  const double now = tb_now_seconds();
  const auto random = static_cast<unsigned>(emscripten_random() * 0xffffff);
  char buffer[48];
  std::snprintf(buffer, sizeof buffer, "%.0f-%06x", now * 1000, random);
  return buffer;
}

}  // namespace tb::analytics
