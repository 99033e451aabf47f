// Sends the install's records to the publisher's collector from a thread of its own.
//
// The game's thread only hands records over (Hand: a lock and a move). The upload thread
// writes them into the outbox, then posts the oldest as a batch when enough wait
// (`batch_max`), when the oldest has waited `interval` seconds, or when asked to (SendSoon:
// the app pauses). A batch leaves the outbox only once the collector has answered 2xx. A
// refused connection, a timeout or a 5xx, 429, 401 or 403 answer is tried again after a
// back-off that doubles from `backoff_first` to `backoff_max` seconds, each wait drawn at
// random between half and all of it, so many devices coming back online do not post in step.
// A 400, 413 or 422 says the batch itself is bad: it is split in halves and each tried on its
// own, down to a single record, which is then dropped and counted (the collector's answer
// will not change), so one bad record never holds back the rest.
//
// While uploads are not allowed (SetAllowed: consent not answered, an audience that does not
// upload), records still go into the outbox but nothing is posted.
//
// Stop (and the destructor) hands everything over to the outbox, posts for at most
// `quit_wait` seconds, abandons a post still under way at that moment, and joins the thread:
// what was not acknowledged waits in the outbox for the next run.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "services/analytics/outbox.h"
#include "services/analytics/record_uploader.h"
#include "services/analytics/upload_transport.h"

namespace tb::analytics {

class Uploader final : public RecordUploader {
 public:
  using Log = std::function<void(const std::string& line)>;
  struct Counters {
    std::uint64_t posts = 0;     // batches posted (answered or not)
    std::uint64_t acked = 0;     // records acknowledged
    std::uint64_t failures = 0;  // posts that will be tried again
    std::uint64_t refused = 0;   // records dropped because the collector refused them
    std::size_t waiting = 0;     // records in the outbox
  };

  // Starts the upload thread. `log` gets a line (prefix "UPLOAD: ") when uploads first fail
  // and when they work again, never one per retry; it is called from the upload thread.
  Uploader(UploadSettings settings, std::unique_ptr<Outbox> outbox,
           std::unique_ptr<UploadTransport> transport, Log log, std::uint32_t seed);
  ~Uploader() override;
  Uploader(const Uploader&) = delete;
  Uploader& operator=(const Uploader&) = delete;

  // Any thread. The records' `seq` is given by the outbox.
  void Hand(std::vector<UploadRecord> records) override;
  void SetAllowed(bool allowed) override;
  void SendSoon() override;
  // Waits until every record handed over so far is in the outbox (tests, benchmarks).
  void WaitStored();
  // Posts what waits, within `quit_wait`, and joins the thread. Later calls do nothing.
  void Stop();

  Counters counters() const;
  const std::string& install() const { return install_; }

 private:
  using Clock = std::chrono::steady_clock;
  void Run();
  // Posts one batch of the oldest records; false when the collector could not be reached or
  // asked for a later try.
  bool PostOne(Clock::time_point deadline);
  Clock::duration Backoff();
  // One post's outcome into the counters.
  void Count(std::size_t acked, std::size_t failures, std::size_t refused);
  void Note(const std::string& line);

  UploadSettings settings_;
  std::string url_;
  std::unique_ptr<Outbox> outbox_;
  std::unique_ptr<UploadTransport> transport_;
  Log log_;
  std::string install_;
  std::mt19937 random_;

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable stored_;
  std::vector<UploadRecord> incoming_;
  std::uint64_t handed_ = 0;  // records handed over, in all
  std::uint64_t kept_ = 0;    // ... and taken into the outbox (or lost to a failing one)
  bool allowed_ = true;
  bool soon_ = false;
  bool stopping_ = false;
  bool finished_ = false;  // the thread has posted its last
  Counters counters_;
  std::atomic<bool> abandon_{false};  // a post under way gives up at once

  // Upload thread only.
  std::size_t batch_now_;  // smaller while a refused batch is being split
  int failures_in_row_ = 0;
  bool failing_ = false;
  bool store_failed_ = false;
  Clock::time_point next_try_{};
  Clock::time_point oldest_since_{};  // when the oldest waiting record came in
  std::thread thread_;
};

}  // namespace tb::analytics
