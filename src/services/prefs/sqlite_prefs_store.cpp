#include "services/prefs/sqlite_prefs_store.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

#include "services/prefs/owner_lock.h"
#include "services/prefs/recent_writes.h"
#include "services/prefs/write_behind.h"

namespace tb {
namespace {

namespace fs = std::filesystem;

// The value column has no declared type, so SQLite applies no affinity: an int stays an
// integer and a text stays text, even text that looks like a number. The CHECK keeps out
// anything else a hand-edited file might try to put there.
constexpr const char* kCreateTable =
    "CREATE TABLE IF NOT EXISTS prefs ("
    " key TEXT PRIMARY KEY NOT NULL,"
    " value NOT NULL CHECK (typeof(value) IN ('integer', 'text'))"
    ") WITHOUT ROWID";
constexpr const char* kSelect = "SELECT key, value FROM prefs";
// ON CONFLICT(key) only prepares against a table whose key is unique, so a table of the
// same name but another shape is refused at open time rather than filling up with copies.
constexpr const char* kUpsert =
    "INSERT INTO prefs (key, value) VALUES (?1, ?2)"
    " ON CONFLICT (key) DO UPDATE SET value = excluded.value";
constexpr const char* kDelete = "DELETE FROM prefs WHERE key = ?1";

// At open (start-up, not a frame) the store waits this long for a lock another program
// holds; afterwards the game's thread never waits for one: the worker does.
constexpr int kOpenBusyMs = 500;

constexpr const char* kCompanions[] = {"-wal", "-shm", "-journal"};

// SQLite's own checkpoint (after 1000 pages of log) would sync in the middle of a commit. It
// is off; the worker checkpoints instead, at every Sync and after this many writes without
// one, which keeps the log small.
constexpr int kWritesPerSync = 500;

// Room a write-ahead-logged file needs beside it to be opened for writing at all: the log's
// index and the log's first pages. Less free than this is a full disk.
constexpr unsigned long long kRoomToOpen = 128 * 1024;

constexpr const char* kInMemory = "keeping saved preferences in memory for this run";

bool SomethingAt(const fs::path& p) {
  std::error_code ec;
  return fs::symlink_status(p, ec).type() != fs::file_type::not_found && !ec;
}

// Why this process may not write `path` (empty when it may). Asked before SQLite opens
// anything: opened for writing, a write-ahead-logged file makes companions beside it, and
// that is already a change to a folder the player's progress lives in.
std::string WhyNotWritable(const std::string& path) {
  const bool exists = SomethingAt(path);
  if (exists && access(path.c_str(), W_OK) != 0)
    return errno == EROFS ? "it is on a read-only disk" : "the file is read-only";
  fs::path folder = fs::path(path).parent_path();
  if (folder.empty()) folder = ".";
  if (access(folder.c_str(), W_OK) != 0)
    return errno == EROFS ? "it is on a read-only disk" : "its folder is read-only";
  // Opening on a full disk fails half-way, leaving empty companions behind; say so instead.
  if (struct statvfs disk{};
      statvfs(folder.c_str(), &disk) == 0 &&
      static_cast<unsigned long long>(disk.f_bavail) * disk.f_frsize < kRoomToOpen)
    return "the disk is full";
  return {};
}

std::string Stamp() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
  return text;
}

// "<path>.broken-<stamp>", or with "-2", "-3", ... when that name (or a companion of it) is
// taken, so an earlier broken file is never overwritten.
std::string FreeBrokenName(const std::string& path) {
  const std::string base = path + ".broken-" + Stamp();
  auto taken = [](const std::string& name) {
    if (SomethingAt(name)) return true;
    for (const char* suffix : kCompanions)
      if (SomethingAt(name + suffix)) return true;
    return false;
  };
  std::string name = base;
  for (int n = 2; taken(name); ++n) name = base + "-" + std::to_string(n);
  return name;
}

// The keys of a few writes, for a log line.
std::string KeyList(const std::vector<std::string>& keys) {
  std::string out;
  for (std::size_t n = 0; n < keys.size(); ++n) {
    if (n == 8) {
      out += ", ...";
      break;
    }
    out += (n == 0 ? "\"" : ", \"") + keys[n] + "\"";
  }
  return out;
}

// One text answer of `sql`, or empty.
std::string Answer(sqlite3* db, const char* sql) {
  sqlite3_stmt* stmt = nullptr;
  std::string out;
  if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) == SQLITE_OK &&
      sqlite3_step(stmt) == SQLITE_ROW) {
    if (const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0))) out = text;
  }
  sqlite3_finalize(stmt);
  return out;
}

// Why the open file is not a sound store of this game (empty when it is). Only ever one
// object in it, the table, of two columns with the key first and the primary key; anything
// else was put there by someone else, and a trigger or view could run on our writes.
// `damaged` says whether it is the file's fault (rather than a lock or the system's).
std::string WhyNotOurs(sqlite3* db, const std::string& path, bool& damaged) {
  damaged = false;
  sqlite3_stmt* stmt = nullptr;
  if (const int rc =
          sqlite3_prepare_v2(db, "SELECT type, name FROM sqlite_schema", -1, &stmt, nullptr);
      rc != SQLITE_OK) {
    damaged = (rc & 0xff) == SQLITE_NOTADB || (rc & 0xff) == SQLITE_CORRUPT;
    return sqlite3_errmsg(db);
  }
  damaged = true;
  std::string why;
  int rc;
  while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    const auto* type = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
    const auto* name = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1));
    const std::string t = type ? type : "", n = name ? name : "";
    if (t == "table" && n == "prefs") continue;
    why = "it holds " + (t.empty() ? std::string("an object") : "a " + t) + " \"" + n +
          "\" this game never makes";
    break;
  }
  if (why.empty() && rc != SQLITE_DONE) {
    damaged = (rc & 0xff) == SQLITE_NOTADB || (rc & 0xff) == SQLITE_CORRUPT;
    why = sqlite3_errmsg(db);
  }
  sqlite3_finalize(stmt);
  if (!why.empty()) return why;
  if (!Answer(db, "SELECT 1 FROM sqlite_schema WHERE name = 'prefs'").empty() &&
      Answer(db, "SELECT group_concat(name || ':' || pk, ',') FROM pragma_table_info('prefs')") !=
          "key:1,value:0")
    return "its table of preferences has another shape";
  // The whole file, every page of it: a truncated or overwritten one shows here, before
  // anything is written into it.
  const std::string check = Answer(db, "PRAGMA quick_check(1)");
  if (check != "ok") return "it is damaged: " + (check.empty() ? sqlite3_errmsg(db) : check);
  // Cut short on a page boundary, with the pages that went missing not yet needed.
  std::error_code ec;
  const auto size = fs::file_size(path, ec);
  const auto page = std::stoll("0" + Answer(db, "PRAGMA page_size"));
  if (!ec && page > 0 && size % static_cast<unsigned long long>(page) != 0)
    return "it is damaged: cut short at " + std::to_string(size) + " bytes";
  return {};
}

std::string SkippedNote(int skipped, const std::string& path) {
  return "ignored " + std::to_string(skipped) + " stored value(s) in " + path +
         " that are neither a 32-bit int nor text";
}

}  // namespace

void SqlitePrefsStore::DbCloser::operator()(sqlite3* db) const {
  sqlite3_close_v2(db);
}
void SqlitePrefsStore::StmtFinalizer::operator()(sqlite3_stmt* stmt) const {
  sqlite3_finalize(stmt);
}

SqlitePrefsStore::SqlitePrefsStore(std::string path, Log log)
    : SqlitePrefsStore(std::move(path), std::move(log), Options{}) {}

SqlitePrefsStore::SqlitePrefsStore(std::string path, Log log, Options options)
    : path_(std::move(path)), log_(std::move(log)), options_(std::move(options)) {
  Open();
}

void SqlitePrefsStore::Open() {
  if (path_.empty()) {
    Say(std::string("no place to keep saved preferences; ") + kInMemory);
    return;
  }
  const fs::path parent = fs::path(path_).parent_path();
  if (!parent.empty()) {
    std::error_code ec;
    fs::create_directories(parent, ec);
    if (ec) {
      Say("cannot create folder " + parent.string() + " (" + ec.message() + "); " + kInMemory);
      return;
    }
  }

  std::string reason = options_.read_only ? "opened read-only" : "";
  // A store this run cannot write needs no lock (and making the lock file would already be
  // a change to a full disk); any other is held for the run, or left to the copy holding it.
  if (!options_.read_only && WhyNotWritable(path_).empty()) {
    lock_ = std::make_unique<OwnerLock>(path_);
    if (lock_->state() == OwnerLock::State::kTaken) {
      // The first copy owns the file, damage and all: read what it has saved, write nothing.
      second_copy_ = true;
      PrefsFileRead read = ReadPrefsFile(path_);
      if (read.outcome == PrefsFileRead::Outcome::kRead) values_ = std::move(read.values);
      mode_ = Mode::kReadOnly;
      Say(path_ + " is in use by another copy of the game; playing with the values saved in it" +
          (read.outcome == PrefsFileRead::Outcome::kRead ? "" : " (none could be read)") +
          ", changes are kept for this run only");
      return;
    }
    // A lock file that cannot be made where the store can (something odd at its name) is
    // said once; the store goes on as the only copy.
    if (lock_->state() == OwnerLock::State::kUnavailable)
      Say("cannot lock " + OwnerLock::PathFor(path_) + " (" + lock_->reason() +
          "); another copy of the game started now could write over this one's progress");
    // What a killed run left behind; this copy holds the store, so nobody empties it meanwhile.
    RecentWrites recent = RecentWritesReader(path_).Read();
    if (!recent.error.empty()) {
      reason = RecentWritesPath(path_) + ": " + recent.error;
    } else {
      if (recent.ignored > 0)
        Say("ignored " + std::to_string(recent.ignored) + " byte(s) at the end of " +
            RecentWritesPath(path_) + " that are not a whole write (cut short by a power loss?)");
      switch (TryOpen(reason)) {
        case OpenResult::kOpen:
          ApplyRecentWrites(recent.writes, values_);
          if (StartWriting(recent, reason)) return;
          PlayReadOnly(reason);
          return;
        case OpenResult::kDamaged:
          Replace(reason, SalvagePrefs(path_), recent);
          return;
        case OpenResult::kCannotWrite:
          break;
      }
    }
  } else if (!options_.read_only) {
    reason = WhyNotWritable(path_);
  }
  if (!SomethingAt(path_)) {
    Say("cannot create " + path_ + " (" + reason + "); " + kInMemory);
    return;
  }

  // The file is there but cannot be written. If it can be read, it is the player's progress:
  // play with it and leave it exactly as it is.
  PrefsFileRead read = ReadPrefsFile(path_);
  if (read.skipped > 0) Say(SkippedNote(read.skipped, path_));
  switch (read.outcome) {
    case PrefsFileRead::Outcome::kRead:
      values_ = std::move(read.values);
      mode_ = Mode::kReadOnly;
      Say("cannot write " + path_ + " (" + reason +
          "); playing with the values saved in it, changes are kept for this run only");
      return;
    case PrefsFileRead::Outcome::kUnreadable:
      Say("cannot open " + path_ + " (" + reason + "; reading it: " + read.reason + "); " +
          kInMemory);
      return;
    case PrefsFileRead::Outcome::kNotAStore:
      break;
  }
  // Not a store at all: nothing readable is lost by moving it aside for a fresh one.
  Replace(read.reason, {}, RecentWritesReader(path_).Read());
}

void SqlitePrefsStore::PlayReadOnly(const std::string& reason) {
  CloseDb();
  mode_ = Mode::kReadOnly;
  Say("cannot write " + path_ + " (" + reason +
      "); playing with the values saved in it, changes are kept for this run only");
}

void SqlitePrefsStore::Replace(const std::string& reason, const PrefValues& salvaged,
                               const RecentWrites& recent) {
  PrefValues carried = salvaged;
  ApplyRecentWrites(recent.writes, carried);
  values_ = carried;
  if (!MoveAside(reason, carried.size())) {
    // Played from what could be read, never written: the damaged file stays as it was.
    mode_ = carried.empty() ? Mode::kMemory : Mode::kReadOnly;
    return;
  }
  std::string fresh;
  if (TryOpen(fresh) != OpenResult::kOpen) {
    values_ = carried;
    Say("cannot create a fresh " + path_ + " (" + fresh + "); " + kInMemory);
    return;
  }
  values_ = carried;  // TryOpen read the fresh file's (none)
  // The values carried over go in as one transaction, the recent writes after them: all of
  // them or, on failure, none (then they last for this run, as any write that fails).
  std::vector<RecentWrite> writes;
  for (const auto& [key, value] : salvaged) writes.push_back({key, value});
  std::string why, key;
  if (!writes.empty() && CommitWrites(db_.get(), writes, why, key) != SQLITE_OK) {
    CloseDb();
    mode_ = Mode::kReadOnly;
    Say("cannot save \"" + key + "\" to " + path_ + " (" + why +
        "); the values carried over are kept for this run only");
    return;
  }
  if (!StartWriting(recent, fresh)) PlayReadOnly(fresh);
}

bool SqlitePrefsStore::StartWriting(const RecentWrites& recent, std::string& reason) {
  const std::string recent_path = RecentWritesPath(path_);
  // No following a link someone put at its name, and no descriptor leaking into a child.
  const int fd =
      open(recent_path.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) {
    reason = "cannot open " + recent_path + ": " + std::strerror(errno);
    return false;
  }
  std::uint64_t unfolded = recent.whole;
  // A torn record at the end would hide every write appended after it.
  if (recent.ignored > 0 && ftruncate(fd, static_cast<off_t>(recent.whole)) != 0) {
    reason = "cannot cut the torn end off " + recent_path + ": " + std::strerror(errno);
    close(fd);
    return false;
  }
  if (!recent.writes.empty()) {
    std::string why, key;
    const int rc = CommitWrites(db_.get(), recent.writes, why, key);
    if (rc == SQLITE_OK) {
      if (ftruncate(fd, 0) == 0) unfolded = 0;  // else committed again by the worker: harmless
    } else if (!IsBusy(rc)) {
      reason = why;
      close(fd);
      return false;
    }  // busy: the worker commits them once the file is free
  }
  // From here on the game's thread never waits for the file's lock: the worker does.
  behind_ = std::make_unique<WriteBehind>(path_, db_.release(), fd, unfolded,
                                          std::chrono::milliseconds(options_.quit_wait_ms));
  mode_ = Mode::kFile;
  return true;
}

SqlitePrefsStore::~SqlitePrefsStore() {
  // What is not committed yet goes in first, if the file comes free within the quit wait;
  // the worker's connection, the last one, then folds the log into the file and syncs it.
  if (behind_) {
    const std::vector<std::string> left = behind_->Stop();
    Settle();
    if (!left.empty())
      Say("could not store " + std::to_string(left.size()) + " value(s) (" + KeyList(left) +
          ") into " + path_ + " before quitting: it stayed busy; they are kept in " +
          RecentWritesPath(path_) + " and go in at the next start");
    behind_.reset();
  }
  CloseDb();
}

void SqlitePrefsStore::CloseDb() {
  db_.reset();
}

SqlitePrefsStore::OpenResult SqlitePrefsStore::TryOpen(std::string& reason) {
  if (std::string why = WhyNotWritable(path_); !why.empty()) {
    reason = std::move(why);
    return OpenResult::kCannotWrite;
  }
  sqlite3* raw = nullptr;
  int rc =
      sqlite3_open_v2(path_.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  Db db(raw);  // closed on every failure path below, even when open itself failed
  auto fail = [&](int code) {
    reason = db ? sqlite3_errmsg(db.get()) : sqlite3_errstr(code);
    return OpenResult::kCannotWrite;
  };
  if (rc != SQLITE_OK) return fail(rc);
  sqlite3_busy_timeout(db.get(), kOpenBusyMs);
  DistrustSchema(db.get());
  // Closing the last connection folds the log into the file; not into one about to be
  // moved aside, which must stay as it was found.
  sqlite3_db_config(db.get(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);

  // Before anything is written into it (even the switch to write-ahead logging): is it
  // ours, and whole? This is the first read of the file, where garbage shows up as "file is
  // not a database".
  {
    bool damaged = false;
    if (std::string why = WhyNotOurs(db.get(), path_, damaged); !why.empty()) {
      reason = std::move(why);
      return damaged ? OpenResult::kDamaged : OpenResult::kCannotWrite;
    }
  }
  sqlite3_db_config(db.get(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
  // journal_mode answers with the mode now in force.
  {
    sqlite3_stmt* raw_stmt = nullptr;
    rc = sqlite3_prepare_v2(db.get(), "PRAGMA journal_mode = WAL", -1, &raw_stmt, nullptr);
    Stmt pragma(raw_stmt);
    if (rc != SQLITE_OK) return fail(rc);
    rc = sqlite3_step(pragma.get());
    if (rc != SQLITE_ROW) return fail(rc);
    const auto* mode = reinterpret_cast<const char*>(sqlite3_column_text(pragma.get(), 0));
    if (mode == nullptr || std::string_view(mode) != "wal")
      Say("cannot use write-ahead logging for " + path_ + "; journal mode is " +
          (mode ? mode : "unknown"));
  }
  // NORMAL: a commit is in the log before the call returns, so only a power loss can take it,
  // and the log is synced by the worker's checkpoints rather than at every commit.
  for (const char* sql :
       {"PRAGMA synchronous = NORMAL", "PRAGMA wal_autocheckpoint = 0", kCreateTable}) {
    rc = sqlite3_exec(db.get(), sql, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) return fail(rc);
  }
  if (sqlite3_db_readonly(db.get(), "main") == 1) {
    reason = "the file is read-only";
    return OpenResult::kCannotWrite;
  }
  if (options_.on_open) options_.on_open(db.get());

  // The worker's statements must prepare here too: the upsert only does against a table
  // whose key is unique.
  Stmt select;
  for (const char* sql : {kUpsert, kDelete, kSelect}) {
    sqlite3_stmt* raw_stmt = nullptr;
    rc = sqlite3_prepare_v2(db.get(), sql, -1, &raw_stmt, nullptr);
    select.reset(raw_stmt);
    if (rc != SQLITE_OK) return fail(rc);
  }

  // Read everything now: a file that is damaged further in is found here, while it can still
  // be moved aside.
  values_.clear();
  int skipped = 0;
  rc = ReadPrefRows(select.get(), values_, skipped);
  if (rc != SQLITE_DONE) {
    reason = sqlite3_errmsg(db.get());
    values_.clear();
    return IsBusy(rc) ? OpenResult::kCannotWrite : OpenResult::kDamaged;
  }
  select.reset();
  if (skipped > 0) Say(SkippedNote(skipped, path_));
  db_ = std::move(db);
  return OpenResult::kOpen;
}

std::map<std::string, PrefValue, std::less<>> SqlitePrefsStore::LoadAll() {
  return values_;
}

PrefWrite SqlitePrefsStore::Put(std::string_view key, const PrefValue& value) {
  const PrefWrite write = Write(key, &value);
  if (auto it = values_.find(key); it != values_.end()) {
    it->second = value;
  } else {
    values_.emplace(std::string(key), value);
  }
  return write;
}

PrefWrite SqlitePrefsStore::Remove(std::string_view key) {
  const PrefWrite write = Write(key, nullptr);
  if (auto it = values_.find(key); it != values_.end()) values_.erase(it);
  return write;
}

PrefWrite SqlitePrefsStore::Write(std::string_view key, const PrefValue* value) {
  if (mode_ != Mode::kFile) return PrefWrite::kRunOnly;
  if (std::string why = behind_->Append(key, value); !why.empty()) {
    KeepInMemoryFromNow(key, why);
    return PrefWrite::kRunOnly;
  }
  if (++writes_since_sync_ >= kWritesPerSync) Sync();
  return PrefWrite::kStored;
}

void SqlitePrefsStore::KeepInMemoryFromNow(std::string_view key, const std::string& why) {
  // The file and its recent writes keep what they had; from here on changes stay in memory,
  // so the file keeps a consistent picture rather than the writes that happened to fit.
  mode_ = Mode::kReadOnly;
  Say("cannot save \"" + std::string(key) + "\" to " + path_ + " (" + why +
      "); the file keeps what it had, changes are kept for this run only");
}

void SqlitePrefsStore::Sync() {
  // After a failed write the file is left alone (the worker's close still syncs what it
  // committed).
  if (!behind_ || mode_ != Mode::kFile) return;
  writes_since_sync_ = 0;
  behind_->RequestSync();
}

void SqlitePrefsStore::Settle() {
  if (!behind_) return;
  WriteBehind::Report report = behind_->Take();
  if (report.busy)
    Say(path_ + " is busy (another program holds it); the game's writes wait in " +
        RecentWritesPath(path_) + " and go in when it is free");
  if (!report.stored.empty())
    Say("stored " + std::to_string(report.stored.size()) + " value(s) kept while " + path_ +
        " was busy (" + KeyList(report.stored) + ")");
  if (!report.sync_failure.empty())
    Say("cannot sync " + path_ + " (" + report.sync_failure +
        "); what was saved may not survive a power loss");
  if (!report.failure.empty() && mode_ == Mode::kFile)
    KeepInMemoryFromNow(report.failed_key, report.failure + "; what was saved before is kept in " +
                                               RecentWritesPath(path_) +
                                               " and goes in at the next start");
}

PrefsTrouble SqlitePrefsStore::trouble() const {
  if (second_copy_) return PrefsTrouble::kOtherCopy;
  return mode_ == Mode::kFile ? PrefsTrouble::kNone : PrefsTrouble::kCannotWrite;
}

void SqlitePrefsStore::WaitForSync() {
  if (behind_) behind_->Wait();
  Settle();
}

bool SqlitePrefsStore::MoveAside(const std::string& reason, std::size_t carried) {
  CloseDb();
  const std::string target = FreeBrokenName(path_);
  std::error_code ec;
  fs::rename(path_, target, ec);
  if (ec) {
    Say("cannot use " + path_ + " (" + reason + ") nor move it aside (" + ec.message() + "); " +
        kInMemory);
    return false;
  }
  // A stale write-ahead log left beside the new file would be replayed into it on open.
  std::string moved_companions;
  for (const char* suffix : kCompanions) {
    if (!SomethingAt(path_ + suffix)) continue;
    fs::rename(path_ + suffix, target + suffix, ec);
    if (ec) {
      Say("moved unusable " + path_ + " to " + target + " (" + reason + ") but cannot move " +
          path_ + suffix + " (" + ec.message() + "); " + kInMemory);
      return false;
    }
    moved_companions += std::string(moved_companions.empty() ? " (and its " : ", ") + suffix;
  }
  if (!moved_companions.empty()) moved_companions += ")";
  Say("moved unusable " + path_ + moved_companions + " to " + target + " (" + reason +
      "); starting a fresh file" +
      (carried > 0 ? " with the " + std::to_string(carried) + " value(s) still readable in it"
                   : std::string()));
  return true;
}

void SqlitePrefsStore::Say(const std::string& text) const {
  if (log_) log_("PREFS: " + text);
}

}  // namespace tb
