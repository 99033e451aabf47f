// The analytics service: records an event by name. Names go in unchanged (no shortening, no
// replacement of blanks or punctuation); what a back end does with names it dislikes is its
// own affair.
//
// Implementations must accept calls from any thread: the ad networks deliver some of their
// callbacks elsewhere, and those callbacks send events.
#pragma once

#include <string>
#include <string_view>

namespace tb::analytics {

class AnalyticsService {
 public:
  virtual ~AnalyticsService() = default;
  virtual void LogEvent(std::string_view name) = 0;
  // Stores the events sent since the last call in one go; called on the main thread at the
  // end of every frame, at pause and at quit. Services that keep nothing ignore it.
  virtual void Flush() {}
  // The tag this service stamps the run's events with; empty when it keeps none.
  virtual std::string SessionTag() const { return {}; }
};

}  // namespace tb::analytics
