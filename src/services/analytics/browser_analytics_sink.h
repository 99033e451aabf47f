// Analytics in the browser's storage: localStorage "<key>" holds a JSON array of the last
// kKeep events, oldest first, each {"time": seconds since 1970, "session": text, "name":
// text}. A frame's events are written together at its end (Flush), one storage write per
// frame at most. The page's console reads them with toybox.analytics() (index.html). A write
// the browser refuses costs those events (one log line, "ANALYTICS: " prefix, for the first).
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "services/analytics/analytics_service.h"

namespace tb::analytics {

class BrowserAnalyticsSink final : public AnalyticsService {
 public:
  using Log = std::function<void(const std::string& line)>;
  static constexpr std::size_t kKeep = 500;

  BrowserAnalyticsSink(std::string key, std::string session, Log log);
  // The browser build has one thread: events arrive on it.
  void LogEvent(std::string_view name) override;
  void Flush() override;
  std::string SessionTag() const override { return session_; }

  // A fresh session tag: the start time and a random part.
  static std::string NewSessionId();

 private:
  std::string key_;
  std::string session_;
  Log log_;
  std::string pending_;  // the frame's events so far, as JSON objects joined by commas
  bool warned_ = false;
};

}  // namespace tb::analytics
