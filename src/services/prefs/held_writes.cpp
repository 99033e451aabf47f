/*
 * Callers put writes into held_ under mutex_, and the worker thread moves the whole map into
 * in_flight_, commits it with the mutex released, then records the outcome in report_ for Take. A
 * busy database sends the writes back to held_ for another try, while any other error sets failed_
 * and ends the tries. Stop must join the worker before it can hand back what is left.
 */
#include "services/prefs/held_writes.h"

#include <sqlite3.h>

#include <utility>

#include "services/prefs/prefs_file_reader.h"

namespace tb {
namespace {

using std::chrono::milliseconds;

// How long one try at held writes waits for the write lock, and the pause between tries.
constexpr int kTryBusyMs = 250;
constexpr milliseconds kBetweenTries(50);

// The connection to `path`, opened on first use. Empty on success.
std::string OpenConnection(const std::string& path, sqlite3*& db) {
  if (db != nullptr) return {};
  // Without SQLITE_OPEN_CREATE a missing file is an error rather than a new, empty store.
  const int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
  if (rc != SQLITE_OK) {
    std::string why = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    // SQLite usually hands out a connection even when opening fails, so it is closed here, after
    // its message has been copied.
    sqlite3_close_v2(db);
    db = nullptr;
    return why;
  }
  // Nothing in the file runs on this connection: the owner has checked its schema, and
  // this is the second line of defence against one edited since.
  sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
  sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
  return {};
}

// Runs `sql` with `key` (and `value`) bound; the result code.
int Write(sqlite3* db, const std::string& key, const std::optional<PrefValue>& value) {
  const char* sql = value ? "INSERT INTO prefs (key, value) VALUES (?1, ?2)"
                            " ON CONFLICT (key) DO UPDATE SET value = excluded.value"
                          : "DELETE FROM prefs WHERE key = ?1";
  sqlite3_stmt* stmt = nullptr;
  int rc = sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
  if (rc != SQLITE_OK) return rc;
  // SQLITE_STATIC makes SQLite use the caller's bytes without copying; they outlive the statement,
  // which is finalized before returning.
  sqlite3_bind_text(stmt, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
  if (value) {
    if (const auto* i = std::get_if<std::int32_t>(&*value)) {
      sqlite3_bind_int(stmt, 2, *i);
    } else {
      const auto& text = std::get<std::string>(*value);
      sqlite3_bind_text(stmt, 2, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
    }
  }
  rc = sqlite3_step(stmt);
  sqlite3_finalize(stmt);
  return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

}  // namespace

HeldWrites::HeldWrites(std::string path, milliseconds quit_wait)
    : path_(std::move(path)), quit_wait_(quit_wait), worker_([this] { Run(); }) {}

HeldWrites::~HeldWrites() {
  Stop();
}

HeldWrites::Writes HeldWrites::Stop() {
  {
    // Set under the mutex, so the worker cannot miss the wake-up between testing stop_ and going
    // to sleep.
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  // The destructor calls Stop again after an explicit one; by then the thread is no longer
  // joinable.
  if (worker_.joinable()) worker_.join();
  std::lock_guard lock(mutex_);
  return std::exchange(held_, {});
}

void HeldWrites::Hold(std::string_view key, std::optional<PrefValue> value) {
  {
    std::lock_guard lock(mutex_);
    held_.insert_or_assign(std::string(key), std::move(value));
  }
  wake_.notify_one();
}

bool HeldWrites::holding() const {
  std::lock_guard lock(mutex_);
  // During a try held_ may be empty while older values are still in flight, so trying_ counts as
  // holding too.
  return !failed_ && (!held_.empty() || trying_);
}

bool HeldWrites::Wait(milliseconds limit) {
  std::unique_lock lock(mutex_);
  return finished_.wait_for(lock, limit,
                            [this] { return stopped_ || failed_ || (held_.empty() && !trying_); });
}

HeldWrites::Report HeldWrites::Take() {
  std::lock_guard lock(mutex_);
  return std::exchange(report_, {});
}

bool HeldWrites::CommitHeld(std::unique_lock<std::mutex>& lock, int busy_ms) {
  in_flight_ = std::exchange(held_, {});
  trying_ = true;
  lock.unlock();
  int rc = SQLITE_OK;
  std::string why = OpenConnection(path_, db_);
  if (why.empty()) {
    sqlite3_busy_timeout(db_, busy_ms);
    // Takes the write lock up front, waiting up to busy_ms, so another writer shows up here rather
    // than midway through the batch.
    rc = sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK) {
      for (const auto& [key, value] : in_flight_) {
        rc = Write(db_, key, value);
        if (rc != SQLITE_OK) break;
      }
      if (rc == SQLITE_OK) rc = sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
      if (rc != SQLITE_OK) {
        // Read before ROLLBACK, which would replace the connection's message.
        why = sqlite3_errmsg(db_);
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
      }
    } else {
      why = sqlite3_errmsg(db_);
    }
  } else {
    rc = SQLITE_CANTOPEN;
  }
  lock.lock();
  trying_ = false;
  const bool ok = rc == SQLITE_OK;
  if (ok) {
    for (const auto& entry : in_flight_) report_.stored.push_back(entry.first);
  } else {
    // Back where they were, under any value written since.
    for (auto& [key, value] : in_flight_) held_.try_emplace(key, std::move(value));
    if (!IsBusy(rc)) {
      failed_ = true;
      report_.failure = why;
      report_.lost = std::exchange(held_, {});
    }
  }
  in_flight_.clear();
  finished_.notify_all();
  return ok;
}

void HeldWrites::Run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stop_ || (!held_.empty() && !failed_); });
    if (stop_) break;
    if (!CommitHeld(lock, kTryBusyMs) && !failed_)
      wake_.wait_for(lock, kBetweenTries, [this] { return stop_; });
  }
  // Quitting: what is still held gets a last, bounded chance.
  const auto deadline = std::chrono::steady_clock::now() + quit_wait_;
  while (!held_.empty() && !failed_) {
    const auto left =
        std::chrono::duration_cast<milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    // The lock wait shrinks with the time left: with 2000 ms to go a try waits up to 250, with 100
    // ms to go at most 100.
    if (!CommitHeld(lock, static_cast<int>(std::min<long long>(left.count(), kTryBusyMs)))) {
      lock.unlock();
      std::this_thread::sleep_for(milliseconds(10));
      lock.lock();
    }
  }
  stopped_ = true;
  finished_.notify_all();
  lock.unlock();
  sqlite3_close_v2(db_);
  db_ = nullptr;
}

}  // namespace tb
