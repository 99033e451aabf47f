// A desktop build's services: SQLite files for preferences and analytics, libcurl for HTTP.
#include <filesystem>

#include "runtime/services.h"
#include "services/analytics/sqlite_analytics_sink.h"
#include "services/http/curl_http_client.h"
#include "services/prefs/sqlite_prefs_store.h"

namespace toybox::runtime {

Services DefaultServices() {
  Services s;
  s.open_prefs = [](const Options& options,
                    Services::Warn warn) -> std::unique_ptr<tb::PrefsStore> {
    if (options.prefs.empty()) return std::make_unique<tb::MemoryPrefsStore>();
    return std::make_unique<tb::SqlitePrefsStore>(options.prefs, std::move(warn));
  };
  // Beside the prefs file; none for in-memory runs.
  s.open_analytics = [](const Options& options,
                        Services::Warn warn) -> std::unique_ptr<tb::analytics::AnalyticsService> {
    if (options.prefs.empty()) return nullptr;
    const auto path = std::filesystem::path(options.prefs).parent_path() / "analytics.sqlite";
    return std::make_unique<tb::analytics::SqliteAnalyticsSink>(
        path.string(), tb::analytics::SqliteAnalyticsSink::NewSessionId(), std::move(warn));
  };
  s.open_http = [](const Options& options, std::function<bool()> reachable) {
    auto http = std::make_unique<tb::CurlHttpClient>();
    http->SetReachable(std::move(reachable));
    // Headless frames take almost no real time: give replies a millisecond of each frame.
    if (options.headless) http->SetPollWait(1);
    return http;
  };
  return s;
}

}  // namespace toybox::runtime
