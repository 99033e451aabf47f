#include "services/prefs/write_behind.h"

#include <sqlite3.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>
#include <utility>

#include "services/prefs/prefs_file_reader.h"

namespace tb {
namespace {

using std::chrono::milliseconds;

// How long one try waits for the write lock, and the pause between tries while it is busy.
constexpr int kTryBusyMs = 250;
constexpr milliseconds kBetweenTries(50);
// A burst of writes (a level won: its level, coins, the scene) goes in as one transaction:
// the worker lets this much time pass after the first write before committing.
constexpr milliseconds kGather(5);

// The distinct keys of `writes`, in order of first appearance.
std::vector<std::string> KeysOf(const std::vector<RecentWrite>& writes) {
  std::vector<std::string> keys;
  std::set<std::string_view> seen;
  for (const RecentWrite& write : writes)
    if (seen.insert(write.key).second) keys.push_back(write.key);
  return keys;
}

}  // namespace

int CommitWrites(sqlite3* db, const std::vector<RecentWrite>& writes, std::string& why,
                 std::string& key) {
  int rc = sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) {
    why = sqlite3_errmsg(db);
    if (!writes.empty()) key = writes.front().key;
    return rc;
  }
  sqlite3_stmt* upsert = nullptr;
  sqlite3_stmt* remove = nullptr;
  rc = sqlite3_prepare_v2(db,
                          "INSERT INTO prefs (key, value) VALUES (?1, ?2)"
                          " ON CONFLICT (key) DO UPDATE SET value = excluded.value",
                          -1, &upsert, nullptr);
  if (rc == SQLITE_OK)
    rc = sqlite3_prepare_v2(db, "DELETE FROM prefs WHERE key = ?1", -1, &remove, nullptr);
  for (const RecentWrite& write : writes) {
    if (rc != SQLITE_OK) break;
    sqlite3_stmt* s = write.value ? upsert : remove;
    // SQLITE_STATIC: the key and text outlive the step below, so SQLite need not copy them.
    sqlite3_bind_text(s, 1, write.key.data(), static_cast<int>(write.key.size()), SQLITE_STATIC);
    if (write.value) {
      if (const auto* i = std::get_if<std::int32_t>(&*write.value)) {
        sqlite3_bind_int(s, 2, *i);
      } else {
        const auto& text = std::get<std::string>(*write.value);
        sqlite3_bind_text(s, 2, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
      }
    }
    rc = sqlite3_step(s);
    sqlite3_reset(s);
    sqlite3_clear_bindings(s);
    if (rc == SQLITE_DONE) {
      rc = SQLITE_OK;
    } else {
      key = write.key;
    }
  }
  if (rc == SQLITE_OK) {
    rc = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK && !writes.empty()) key = writes.back().key;
  }
  if (rc != SQLITE_OK) why = sqlite3_errmsg(db);
  sqlite3_finalize(upsert);
  sqlite3_finalize(remove);
  if (rc != SQLITE_OK) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
  return rc;
}

WriteBehind::WriteBehind(std::string path, sqlite3* db, int recent_fd, std::uint64_t unfolded,
                         milliseconds quit_wait)
    : path_(std::move(path)),
      db_(db),
      fd_(recent_fd),
      quit_wait_(quit_wait),
      appended_(unfolded),
      worker_([this] { Run(); }) {
  record_.reserve(256);
}

WriteBehind::~WriteBehind() {
  Stop();
  close(fd_);
}

std::vector<std::string> WriteBehind::Stop() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  if (worker_.joinable()) worker_.join();
  std::lock_guard lock(mutex_);
  if (failed_ || folded_ == appended_) return {};
  std::string bytes;
  if (!ReadBytesAt(fd_, folded_, appended_ - folded_, bytes)) return {"(unreadable)"};
  return KeysOf(ParseRecentWrites(bytes).writes);
}

std::string WriteBehind::Append(std::string_view key, const PrefValue* value) {
  record_.clear();
  EncodeRecentWrite(record_, key, value);
  std::lock_guard lock(mutex_);
  std::size_t done = 0;
  while (done < record_.size()) {
    const ssize_t n = write(fd_, record_.data() + done, record_.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const std::string why = n < 0 ? std::strerror(errno) : "nothing could be written";
      // A piece of a record would hide every record after it: cut it off again.
      if (done > 0 && ftruncate(fd_, static_cast<off_t>(appended_)) != 0) {
        // The next open stops reading at the piece; nothing after it is written anyway,
        // since the owner keeps changes in memory from now on.
      }
      return why;
    }
    done += static_cast<std::size_t>(n);
  }
  appended_ += record_.size();
  if (idle_) wake_.notify_one();
  return {};
}

void WriteBehind::RequestSync() {
  {
    std::lock_guard lock(mutex_);
    ++syncs_wanted_;
  }
  wake_.notify_one();
}

bool WriteBehind::Wait(milliseconds limit) {
  std::unique_lock lock(mutex_);
  return finished_.wait_for(lock, limit, [this] {
    return stopped_ || ((failed_ || folded_ == appended_) && syncs_done_ >= syncs_wanted_);
  });
}

WriteBehind::Report WriteBehind::Take() {
  std::lock_guard lock(mutex_);
  return std::exchange(report_, {});
}

bool WriteBehind::WorkWaiting() const {
  return (!failed_ && appended_ > folded_) || syncs_wanted_ > syncs_done_;
}

bool WriteBehind::Fold(std::unique_lock<std::mutex>& lock, int busy_ms) {
  if (failed_ || folded_ == appended_) return true;
  const std::uint64_t from = folded_, to = appended_;
  lock.unlock();
  std::string bytes, why, key;
  int rc = SQLITE_OK;
  std::vector<RecentWrite> writes;
  if (ReadBytesAt(fd_, from, to - from, bytes)) {
    RecentWrites read = ParseRecentWrites(bytes);
    writes = std::move(read.writes);
    if (read.ignored > 0) {
      rc = SQLITE_IOERR;
      why = "its recent-writes file changed under the game";
    } else {
      sqlite3_busy_timeout(db_, busy_ms);
      rc = CommitWrites(db_, writes, why, key);
    }
  } else {
    rc = SQLITE_IOERR;
    why = std::string("cannot read its recent-writes file: ") + std::strerror(errno);
  }
  lock.lock();
  if (rc == SQLITE_OK) {
    folded_ = to;
    if (busy_spell_) {
      busy_spell_ = false;
      std::vector<std::string> keys = KeysOf(writes);
      report_.stored.insert(report_.stored.end(), keys.begin(), keys.end());
    }
    EmptyRecentIfFolded();
  } else if (IsBusy(rc)) {
    if (!busy_spell_) report_.busy = true;
    busy_spell_ = true;
  } else {
    failed_ = true;
    report_.failure = why;
    report_.failed_key = key;
  }
  finished_.notify_all();
  return rc == SQLITE_OK;
}

void WriteBehind::EmptyRecentIfFolded() {
  if (folded_ != appended_ || appended_ == 0) return;
  // A second copy reading the store holds a shared lock: it may still need these writes, so
  // they stay until a later commit finds the file free.
  if (flock(fd_, LOCK_EX | LOCK_NB) != 0) return;
  if (ftruncate(fd_, 0) == 0) folded_ = appended_ = 0;
  flock(fd_, LOCK_UN);
}

void WriteBehind::SyncNow(std::unique_lock<std::mutex>& lock) {
  const std::uint64_t target = syncs_wanted_;
  const bool unfolded = folded_ < appended_;
  lock.unlock();
  std::string error;
  if (sqlite3_wal_checkpoint_v2(db_, "main", SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr) !=
      SQLITE_OK)
    error = sqlite3_errmsg(db_);
  // Writes still waiting for the lock are synced where they are.
  if (unfolded && fdatasync(fd_) != 0 && error.empty()) error = std::strerror(errno);
  lock.lock();
  if (!error.empty() && !sync_failed_once_) {
    sync_failed_once_ = true;
    report_.sync_failure = std::move(error);
  }
  syncs_done_ = std::max(syncs_done_, target);
  finished_.notify_all();
}

void WriteBehind::Run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    idle_ = true;
    wake_.wait(lock, [this] { return stop_ || WorkWaiting(); });
    idle_ = false;
    if (stop_) break;
    if (syncs_done_ >= syncs_wanted_)
      wake_.wait_for(lock, kGather, [this] { return stop_ || syncs_wanted_ > syncs_done_; });
    if (stop_) break;
    const bool folded = Fold(lock, kTryBusyMs);
    if (syncs_wanted_ > syncs_done_) SyncNow(lock);
    if (!folded && !failed_) wake_.wait_for(lock, kBetweenTries, [this] { return stop_; });
  }
  // Quitting: what is not in yet gets a last, bounded chance.
  const auto deadline = std::chrono::steady_clock::now() + quit_wait_;
  while (!failed_ && folded_ < appended_) {
    const auto left =
        std::chrono::duration_cast<milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    if (!Fold(lock, static_cast<int>(std::min<long long>(left.count(), kTryBusyMs)))) {
      lock.unlock();
      std::this_thread::sleep_for(milliseconds(10));
      lock.lock();
    }
  }
  // What stays only in the recent-writes file goes in at the next start: make it survive a
  // power loss meanwhile.
  if (folded_ < appended_) fdatasync(fd_);
  lock.unlock();
  // The last connection's close copies the log into the file and syncs it: the sync at quit.
  sqlite3_close_v2(db_);
  db_ = nullptr;
  lock.lock();
  stopped_ = true;
  syncs_done_ = syncs_wanted_;
  finished_.notify_all();
}

}  // namespace tb
