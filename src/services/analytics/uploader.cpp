/*
 * Moves records from the game's thread to the collector through a durable outbox. Hand puts them
 * in incoming_ under mutex_ and wakes Run, which appends them to the outbox and calls PostOne when
 * a batch is due. The outbox is changed only on the upload thread, so disk and network work happen
 * without the lock; the flags, totals and counters shared with other threads are guarded by it.
 * Stop raises stopping_, gives the thread quit_wait seconds to finish, then sets abandon_ and
 * joins.
 */
#include "services/analytics/uploader.h"

#include <algorithm>
#include <chrono>

#include "services/analytics/gzip.h"

namespace tb::analytics {
namespace {

// Wall-clock time for the batch's "sent" field. The waits and deadlines use the steady clock
// instead, which a change of the system time does not move.
double SentAt() {
  using namespace std::chrono;
  return duration<double>(system_clock::now().time_since_epoch()).count();
}

std::chrono::steady_clock::duration UploadSeconds(double s) {
  return std::chrono::duration_cast<std::chrono::steady_clock::duration>(
      std::chrono::duration<double>(s));
}

// The collector's answer says the batch as it stands will never be taken.
bool BadBatch(long status) {
  return status == 400 || status == 413 || status == 422;
}

}  // namespace

// The outbox must not be null: install_ is read from it, which works because outbox_ is declared
// before install_. The thread starts last, once the fields Run reads are set.
Uploader::Uploader(UploadSettings settings, std::unique_ptr<Outbox> outbox,
                   std::unique_ptr<UploadTransport> transport, Log log, std::uint32_t seed)
    : settings_(std::move(settings)),
      outbox_(std::move(outbox)),
      transport_(std::move(transport)),
      log_(std::move(log)),
      install_(outbox_->install()),
      random_(seed),
      batch_now_(std::max<std::size_t>(1, settings_.batch_max)) {
  url_ = settings_.collector;
  while (!url_.empty() && url_.back() == '/') url_.pop_back();
  url_ += kEventsPath;
  counters_.waiting = outbox_->size();
  // Records left by an earlier run go out as soon as uploads are allowed.
  oldest_since_ = Clock::now() - UploadSeconds(settings_.interval);
  thread_ = std::thread([this] { Run(); });
}

Uploader::~Uploader() {
  Stop();
}

void Uploader::Hand(std::vector<UploadRecord> records) {
  if (records.empty()) return;
  {
    std::lock_guard lock(mutex_);
    // Left out of handed_ as well, so WaitStored does not wait for records that came after Stop
    // began.
    if (stopping_) return;
    handed_ += records.size();
    if (incoming_.empty()) {
      incoming_ = std::move(records);
    } else {
      std::move(records.begin(), records.end(), std::back_inserter(incoming_));
    }
  }
  wake_.notify_one();
}

void Uploader::SetAllowed(bool allowed) {
  {
    std::lock_guard lock(mutex_);
    if (allowed_ == allowed) return;
    allowed_ = allowed;
  }
  wake_.notify_one();
}

void Uploader::SendSoon() {
  {
    std::lock_guard lock(mutex_);
    soon_ = true;
  }
  wake_.notify_one();
}

void Uploader::WaitStored() {
  std::unique_lock lock(mutex_);
  stored_.wait(lock, [this] { return kept_ >= handed_ || !thread_.joinable(); });
}

void Uploader::Stop() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
  // The thread posts for quit_wait at most from now on; a post that outlasts it is given up.
  {
    std::unique_lock lock(mutex_);
    stored_.wait_for(lock, UploadSeconds(settings_.quit_wait), [this] { return finished_; });
  }
  // Also cuts short an ordinary post begun before Stop, whose own deadline comes from post_timeout
  // and may lie well past quit_wait.
  abandon_ = true;
  thread_.join();
}

Uploader::Counters Uploader::counters() const {
  std::lock_guard lock(mutex_);
  return counters_;
}

void Uploader::Note(const std::string& line) {
  if (log_) log_("UPLOAD: " + line);
}

// failures_in_row_ already includes the failure just met, so the first one starts from
// backoff_first undoubled. With backoff_first 5 and backoff_max 60, the fifth failure doubles 5 up
// to 80, is capped to 60 and draws a wait between 30 and 60 seconds.
Uploader::Clock::duration Uploader::Backoff() {
  double wait = settings_.backoff_first;
  for (int i = 1; i < failures_in_row_ && wait < settings_.backoff_max; ++i) wait *= 2;
  wait = std::min(wait, settings_.backoff_max);
  std::uniform_real_distribution<double> jitter(0.5, 1.0);
  return UploadSeconds(wait * jitter(random_));
}

void Uploader::Run() {
  // When the next post may go; max() means there is nothing to wait for but a notification. A
  // SendSoon or a full batch skips the interval, but never the back-off held in next_try_.
  const auto due_at = [this](bool allowed, bool soon) {
    if (!allowed || outbox_->size() == 0) return Clock::time_point::max();
    if (soon || outbox_->size() >= settings_.batch_max) return next_try_;
    return std::max(next_try_, oldest_since_ + UploadSeconds(settings_.interval));
  };
  bool allowed = true;
  for (;;) {
    std::vector<UploadRecord> in;
    bool stopping = false;
    bool soon = false;
    {
      std::unique_lock lock(mutex_);
      for (;;) {
        if (stopping_ || !incoming_.empty()) break;
        const auto due = due_at(allowed_, soon_);
        if (Clock::now() >= due) break;
        if (due == Clock::time_point::max()) {
          wake_.wait(lock);
        } else {
          wake_.wait_until(lock, due);
        }
      }
      in.swap(incoming_);
      stopping = stopping_;
      allowed = allowed_;
      soon = soon_;
    }
    if (!in.empty()) {
      // The interval counts from the first record to enter an empty outbox; later arrivals do not
      // push it back.
      if (outbox_->size() == 0) oldest_since_ = Clock::now();
      const bool ok = outbox_->Append(in);
      if (!ok && !store_failed_) Note("the outbox cannot be written; events are not uploaded");
      store_failed_ = !ok;
      std::lock_guard lock(mutex_);
      // Counted even when the append failed, or WaitStored would never return.
      kept_ += in.size();
      counters_.waiting = outbox_->size();
      stored_.notify_all();
    }
    // Checked after the append, so records handed over before Stop reach the outbox before the
    // thread quits.
    if (stopping) break;
    while (allowed && outbox_->size() > 0 && Clock::now() >= due_at(allowed, soon)) {
      if (!PostOne(Clock::now() + UploadSeconds(settings_.post_timeout))) break;
      std::lock_guard lock(mutex_);
      if (!incoming_.empty() || stopping_) break;  // keep new records durable first
    }
    // A SendSoon request holds through failed posts and several batches until the outbox is empty.
    if (outbox_->size() == 0) {
      std::lock_guard lock(mutex_);
      soon_ = false;
    }
  }
  // Quitting: what fits in quit_wait goes now, the rest waits for the next run.
  const auto deadline = Clock::now() + UploadSeconds(settings_.quit_wait);
  next_try_ = Clock::now();  // a back-off in progress does not hold the last try
  while (allowed && outbox_->size() > 0 && Clock::now() < deadline && !abandon_) {
    if (!PostOne(deadline)) break;
  }
  std::lock_guard lock(mutex_);
  finished_ = true;
  stored_.notify_all();
}

// Called without mutex_ held, since Count locks it. True also covers a refused batch: the caller
// may go on at once, with a smaller batch or without the dropped record.
bool Uploader::PostOne(Clock::time_point deadline) {
  const std::vector<Outbox::Stored> batch = outbox_->Oldest(batch_now_);
  if (batch.empty()) return true;
  std::vector<std::string> records;
  records.reserve(batch.size());
  for (const Outbox::Stored& s : batch) records.push_back(s.record);
  const std::string body =
      Gzip(EncodeBatch(install_, settings_.platform, SentAt(), outbox_->dropped(), records));
  const PostResult result = transport_->Post(url_, body, settings_.app_key, deadline, abandon_);
  const std::int64_t first = batch.front().seq;
  const std::int64_t last = batch.back().seq;
  // The outbox is written outside the lock: the game's thread may be handing records over.
  if (result.status >= 200 && result.status < 300) {
    outbox_->Remove(first, last, false);
    failures_in_row_ = 0;
    next_try_ = Clock::now();
    oldest_since_ = Clock::now();
    // Grows back by doubling after a split: 1, 2, 4 and so on up to batch_max.
    batch_now_ = std::min(std::max<std::size_t>(1, settings_.batch_max), batch_now_ * 2);
    if (failing_) {
      failing_ = false;
      Note("the collector takes events again");
    }
    Count(batch.size(), 0, 0);
    return true;
  }
  if (BadBatch(result.status)) {
    if (batch.size() > 1) {
      // With eight records of which the fifth is bad, 1 to 8 are refused, 1 to 4 taken, 5 to 8
      // refused, then 5 and 6, then 5 alone, which is dropped. next_try_ is left as it is, so
      // splitting costs no back-off.
      batch_now_ = batch.size() / 2;  // find the record it refuses
      Count(0, 0, 0);
      return true;
    }
    outbox_->Remove(first, last, true);
    Note("the collector refused record " + std::to_string(first) + " (status " +
         std::to_string(result.status) + "); it is dropped and counted");
    Count(0, 0, 1);
    return true;
  }
  ++failures_in_row_;
  next_try_ = Clock::now() + Backoff();
  if (!failing_) {
    failing_ = true;
    Note(result.status
             ? "the collector answered " + std::to_string(result.status) + "; trying again later"
             : "cannot reach the collector (" + result.error + "); trying again later");
  }
  Count(0, 1, 0);
  return false;
}

void Uploader::Count(std::size_t acked, std::size_t failures, std::size_t refused) {
  std::lock_guard lock(mutex_);
  ++counters_.posts;
  counters_.acked += acked;
  counters_.failures += failures;
  counters_.refused += refused;
  counters_.waiting = outbox_->size();
}

}  // namespace tb::analytics
