#include "services/prefs/wal_syncer.h"

#include <sqlite3.h>

#include <utility>

namespace tb {
namespace {

// One passive checkpoint through `db`, opened on first use. Empty on success.
std::string Checkpoint(const std::string& path, sqlite3*& db) {
  if (db == nullptr) {
    const int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    if (rc != SQLITE_OK) {
      std::string why = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
      sqlite3_close_v2(db);
      db = nullptr;
      return why;
    }
    // A connection knows the file is write-ahead logged only once it has read it; until then
    // a checkpoint does nothing.
    sqlite3_exec(db, "PRAGMA journal_mode", nullptr, nullptr, nullptr);
  }
  if (sqlite3_wal_checkpoint_v2(db, "main", SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr) !=
      SQLITE_OK)
    return sqlite3_errmsg(db);
  return {};
}

}  // namespace

WalSyncer::WalSyncer(std::string path) : path_(std::move(path)), worker_([this] { Run(); }) {}

WalSyncer::~WalSyncer() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  worker_.join();
}

void WalSyncer::Request() {
  {
    std::lock_guard lock(mutex_);
    ++requested_;
  }
  wake_.notify_one();
}

void WalSyncer::Wait() {
  std::unique_lock lock(mutex_);
  finished_.wait(lock, [this] { return done_ >= requested_; });
}

std::uint64_t WalSyncer::done() const {
  std::lock_guard lock(mutex_);
  return done_;
}

std::string WalSyncer::TakeFailure() {
  std::lock_guard lock(mutex_);
  return std::exchange(failure_, {});
}

void WalSyncer::Run() {
  sqlite3* db = nullptr;
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stop_ || requested_ > done_; });
    if (stop_) break;
    const std::uint64_t target = requested_;
    lock.unlock();
    std::string error = Checkpoint(path_, db);
    lock.lock();
    if (!error.empty() && !failed_once_) {
      failed_once_ = true;
      failure_ = std::move(error);
    }
    done_ = target;
    finished_.notify_all();
  }
  // Anyone still waiting is let go: the owner's own close syncs what is left.
  done_ = requested_;
  finished_.notify_all();
  lock.unlock();
  sqlite3_close_v2(db);
}

}  // namespace tb
