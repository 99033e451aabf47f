/*
 * Stamps events and records with session, time, version and audience and gathers them in a list
 * under a mutex. Events go to the local sink first, when there is one, before the lock is taken.
 * Flush swaps the list out and hands it to the uploader with the lock released.
 */
#include "services/analytics/upload_feed.h"

#include <chrono>

namespace tb::analytics {
namespace {

double FeedClock() {
  using namespace std::chrono;
  return duration<double>(system_clock::now().time_since_epoch()).count();
}

}  // namespace

UploadFeed::UploadFeed(AnalyticsService* local, RecordUploader& uploader, std::string session,
                       std::string version, std::string audience, Clock clock)
    : local_(local),
      uploader_(uploader),
      session_(std::move(session)),
      version_(std::move(version)),
      audience_(std::move(audience)),
      clock_(clock ? std::move(clock) : Clock(FeedClock)) {}

// Flush uses the local sink and the uploader, so both must outlive the feed.
UploadFeed::~UploadFeed() {
  Flush();
}

// Reads clock_, so callers hold mutex_. seq stays 0 here.
UploadRecord UploadFeed::Make(std::string_view kind, std::string_view name, std::int32_t level) {
  UploadRecord r;
  r.session = session_;
  r.time = clock_();
  r.kind = std::string(kind);
  r.name = std::string(name);
  r.level = level;
  r.version = version_;
  r.audience = audience_;
  return r;
}

void UploadFeed::LogEvent(std::string_view name) {
  if (local_) local_->LogEvent(name);
  std::lock_guard lock(mutex_);
  if (keeping_) pending_.push_back(Make("event", name, 0));
}

void UploadFeed::Record(std::string_view kind, std::string_view name, std::int32_t level) {
  std::lock_guard lock(mutex_);
  if (keeping_) pending_.push_back(Make(kind, name, level));
}

void UploadFeed::SetKeeping(bool keeping) {
  std::lock_guard lock(mutex_);
  keeping_ = keeping;
  // Also drops what was gathered since the last Flush.
  if (!keeping_) pending_.clear();
}

void UploadFeed::Flush() {
  if (local_) local_->Flush();
  std::vector<UploadRecord> records;
  {
    std::lock_guard lock(mutex_);
    records.swap(pending_);
  }
  uploader_.Hand(std::move(records));
}

}  // namespace tb::analytics
