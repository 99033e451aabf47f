// Analytics for tests: keeps every event name in a list, in the order sent. Thread-safe.
#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "services/analytics/analytics_service.h"

namespace tb::analytics {

class FakeAnalytics final : public AnalyticsService {
 public:
  void LogEvent(std::string_view name) override {
    std::lock_guard lock(mutex_);
    events_.emplace_back(name);
  }
  std::vector<std::string> events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }
  void Clear() {
    std::lock_guard lock(mutex_);
    events_.clear();
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> events_;
};

}  // namespace tb::analytics
