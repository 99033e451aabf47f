// What the session hands records to on their way to the collector: the desktop's Uploader
// (an outbox file and a thread) or the browser's (an outbox in the page's storage, fetch).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "services/analytics/upload_record.h"

namespace tb::analytics {

struct UploadSettings {
  std::string collector;  // http(s)://HOST[:PORT]; the batches go to its /v1/events
  std::string app_key;    // the publisher's key; empty: none sent
  std::string platform = "desktop";
  std::size_t batch_max = 200;          // records per batch at most
  double interval = 3.0;                // seconds the oldest record waits at most
  double backoff_first = 1.0;           // seconds
  double backoff_max = 60.0;            // seconds
  double post_timeout = 10.0;           // seconds a post may take
  double quit_wait = 0.5;               // seconds spent posting at quit at most
  std::size_t outbox_capacity = 20000;  // records kept while offline (about 12 hours of play)
};

class RecordUploader {
 public:
  virtual ~RecordUploader() = default;
  // Takes the records over; cheap on the caller's thread. Their `seq` is given later.
  virtual void Hand(std::vector<UploadRecord> records) = 0;
  // Whether records may leave the device now (they are kept either way).
  virtual void SetAllowed(bool allowed) = 0;
  // The app pauses: what waits goes now rather than at the next interval.
  virtual void SendSoon() = 0;
};

}  // namespace tb::analytics
