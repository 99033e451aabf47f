#include "services/analytics/sqlite_analytics_sink.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <system_error>
#include <utility>

#include "services/prefs/wal_syncer.h"

namespace tb::analytics {
namespace {

// An existing table with other columns passes this statement; preparing kInsert is what finds the
// mismatch.
constexpr const char* kCreate =
    "CREATE TABLE IF NOT EXISTS events ("
    " time REAL NOT NULL, session TEXT NOT NULL, name TEXT NOT NULL)";
constexpr const char* kInsert = "INSERT INTO events (time, session, name) VALUES (?1, ?2, ?3)";

double WallClock() {
  using namespace std::chrono;
  return duration<double>(system_clock::now().time_since_epoch()).count();
}

}  // namespace

SqliteAnalyticsSink::SqliteAnalyticsSink(std::string path, std::string session, Log log,
                                         Clock clock)
    : path_(std::move(path)),
      session_(std::move(session)),
      log_(std::move(log)),
      clock_(clock ? std::move(clock) : Clock(WallClock)) {
  if (path_.empty()) {
    Fail("no data directory; events are not kept");
    return;
  }
  std::error_code ec;
  const auto folder = std::filesystem::path(path_).parent_path();
  if (!folder.empty()) std::filesystem::create_directories(folder, ec);
  if (sqlite3_open_v2(path_.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
      SQLITE_OK) {
    Fail("cannot open \"" + path_ + "\": " + (db_ ? sqlite3_errmsg(db_) : "out of memory"));
    CloseDb();
    return;
  }
  sqlite3_busy_timeout(db_, 500);
  // A commit per frame at most; NORMAL keeps it out of the disk's sync, and a kill still
  // loses nothing committed. SQLite's own checkpoint (after 1000 pages of log) would copy
  // the log into the file and sync both on the committing thread, 9 to 10 ms in the frame
  // that happens to cross the line: the worker does it instead.
  sqlite3_exec(db_, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
  sqlite3_exec(db_, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
  sqlite3_exec(db_, "PRAGMA wal_autocheckpoint=0", nullptr, nullptr, nullptr);
  if (sqlite3_exec(db_, kCreate, nullptr, nullptr, nullptr) != SQLITE_OK ||
      sqlite3_prepare_v2(db_, kInsert, -1, &insert_, nullptr) != SQLITE_OK ||
      sqlite3_prepare_v2(db_, "BEGIN", -1, &begin_, nullptr) != SQLITE_OK ||
      sqlite3_prepare_v2(db_, "COMMIT", -1, &commit_, nullptr) != SQLITE_OK) {
    Fail("\"" + path_ + "\" is not a usable events table: " + sqlite3_errmsg(db_));
    CloseDb();
    return;
  }
  syncer_ = std::make_unique<WalSyncer>(path_);
}

SqliteAnalyticsSink::~SqliteAnalyticsSink() {
  while (StoreBatch(static_cast<std::size_t>(-1))) {
  }
  // The worker's connection goes first, so that ours is the last one and its close
  // checkpoints the log into the file.
  syncer_.reset();
  CloseDb();
}

void SqliteAnalyticsSink::CloseDb() {
  // Statements go before the connection, because sqlite3_close refuses while any remain. Null is
  // accepted by both calls, so this also works after a partly failed setup.
  for (sqlite3_stmt** s : {&insert_, &begin_, &commit_}) {
    sqlite3_finalize(*s);
    *s = nullptr;
  }
  sqlite3_close(db_);
  db_ = nullptr;
}

void SqliteAnalyticsSink::LogEvent(std::string_view name) {
  std::lock_guard lock(mutex_);  // the clock too: a test's clock need not be thread-safe
  pending_.push_back({clock_(), std::string(name)});
}

bool SqliteAnalyticsSink::Step(sqlite3_stmt* statement) {
  const int rc = sqlite3_step(statement);
  // Readies the statement for its next run, after a failure too.
  sqlite3_reset(statement);
  return rc == SQLITE_DONE;
}

void SqliteAnalyticsSink::Flush() {
  StoreBatch(kMaxBatch);
}

std::size_t SqliteAnalyticsSink::waiting() const {
  std::lock_guard lock(mutex_);
  return pending_.size() + (writing_.size() - written_);
}

void SqliteAnalyticsSink::WaitForSync() {
  if (syncer_) syncer_->Wait();
}

bool SqliteAnalyticsSink::StoreBatch(std::size_t limit) {
  if (written_ == writing_.size()) {
    writing_.clear();
    written_ = 0;
    std::lock_guard lock(mutex_);
    if (pending_.empty()) return false;
    writing_.swap(pending_);  // events sent meanwhile from other threads wait for the next one
  }
  const std::size_t end = written_ + std::min(limit, writing_.size() - written_);
  if (insert_) {
    bool ok = Step(begin_);
    for (std::size_t i = written_; ok && i < end; ++i) {
      const Pending& e = writing_[i];
      sqlite3_bind_double(insert_, 1, e.time);
      // SQLITE_STATIC: the texts outlive the step.
      sqlite3_bind_text(insert_, 2, session_.data(), static_cast<int>(session_.size()),
                        SQLITE_STATIC);
      sqlite3_bind_text(insert_, 3, e.name.data(), static_cast<int>(e.name.size()), SQLITE_STATIC);
      ok = Step(insert_);
    }
    if (ok) ok = Step(commit_);
    if (!ok) {
      Fail(std::string("write failed: ") + sqlite3_errmsg(db_));
      if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    sqlite3_clear_bindings(insert_);
    ++commits_since_sync_;
  }
  written_ = end;
  if (syncer_ && commits_since_sync_ >= kCommitsPerSync) {
    commits_since_sync_ = 0;
    if (std::string failure = syncer_->TakeFailure(); !failure.empty())
      Fail("cannot checkpoint \"" + path_ + "\": " + failure);
    syncer_->Request();
  }
  return true;
}

void SqliteAnalyticsSink::Fail(const std::string& what) {
  if (reported_ || !log_) return;
  reported_ = true;
  log_("ANALYTICS: " + what);
}

std::string SqliteAnalyticsSink::NewSessionId() {
  std::random_device device;
  const auto stamp = static_cast<long long>(WallClock() * 1000.0);
  return std::to_string(stamp) + "-" + std::to_string(device() % 1000000u);
}

std::string DefaultAnalyticsPath() {
  namespace fs = std::filesystem;
  // A relative or empty XDG_DATA_HOME is passed over in favour of HOME.
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && fs::path(xdg).is_absolute())
    return (fs::path(xdg) / "toybox" / "analytics.sqlite").string();
  if (const char* home = std::getenv("HOME"); home && *home)
    return (fs::path(home) / ".local" / "share" / "toybox" / "analytics.sqlite").string();
  return {};
}

}  // namespace tb::analytics
