// The analytics service the game sends to when a collector is set: every event goes on to
// the local sink (analytics.sqlite, the browser's list) as before, and also, stamped with
// the session, the game's version and the audience, towards the collector. The session adds
// scene and level records (upload_record.h) and says, once a frame, whether uploads are
// allowed now.
//
// LogEvent may come from any thread and only appends under a lock; the frame's records are
// handed to the uploader at Flush (the end of the frame, on the main thread).
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "services/analytics/analytics_service.h"
#include "services/analytics/record_uploader.h"

namespace tb::analytics {

class UploadFeed final : public AnalyticsService {
 public:
  using Clock = std::function<double()>;  // seconds since 1970

  // `local` may be null (a run that keeps no events on the device).
  UploadFeed(AnalyticsService* local, RecordUploader& uploader, std::string session,
             std::string version, std::string audience, Clock clock = {});
  // Hands over what is left.
  ~UploadFeed() override;

  void LogEvent(std::string_view name) override;
  void Flush() override;

  // Main thread.
  void Record(std::string_view kind, std::string_view name, std::int32_t level);
  // Whether records are kept for the collector at all (the local sink gets every event
  // either way); off, those sent meanwhile are dropped at once.
  void SetKeeping(bool keeping);

 private:
  UploadRecord Make(std::string_view kind, std::string_view name, std::int32_t level);

  AnalyticsService* local_;
  RecordUploader& uploader_;
  std::string session_;
  std::string version_;
  std::string audience_;
  Clock clock_;
  std::mutex mutex_;  // guards pending_, keeping_ and the clock
  bool keeping_ = true;
  std::vector<UploadRecord> pending_;
};

}  // namespace tb::analytics
