#include "services/prefs/sqlite_prefs_store.h"

#include <sqlite3.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

#include "services/prefs/held_writes.h"
#include "services/prefs/owner_lock.h"
#include "services/prefs/wal_syncer.h"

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
// holds; afterwards the game's thread waits only Options::busy_wait_ms and then hands the
// write to the worker.
constexpr int kOpenBusyMs = 500;

constexpr const char* kCompanions[] = {"-wal", "-shm", "-journal"};

// SQLite's own checkpoint (after 1000 pages of log) would sync on the committing thread, in
// the middle of a frame. It is off; the worker checkpoints instead, at every Sync and after
// this many writes without one, which keeps the log small.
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
std::string KeyList(const HeldWrites::Writes& writes) {
  std::vector<std::string> keys;
  for (const auto& entry : writes) keys.push_back(entry.first);
  return KeyList(keys);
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
    switch (TryOpen(reason)) {
      case OpenResult::kOpen:
        mode_ = Mode::kFile;
        StartWorkers();
        return;
      case OpenResult::kDamaged:
        Replace(reason, SalvagePrefs(path_));
        return;
      case OpenResult::kCannotWrite:
        break;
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
  Replace(read.reason, {});
}

void SqlitePrefsStore::Replace(const std::string& reason, const PrefValues& carried) {
  if (!MoveAside(reason, carried.size())) {
    // Played from what could be read, never written: the damaged file stays as it was.
    values_ = carried;
    mode_ = carried.empty() ? Mode::kMemory : Mode::kReadOnly;
    return;
  }
  std::string fresh;
  if (TryOpen(fresh) != OpenResult::kOpen) {
    values_ = carried;
    Say("cannot create a fresh " + path_ + " (" + fresh + "); " + kInMemory);
    return;
  }
  mode_ = Mode::kFile;
  StartWorkers();
  // The values carried over go in as one transaction: all of them or, on failure, none
  // (then they last for this run, as any write that fails).
  if (carried.empty()) return;
  sqlite3_exec(db_.get(), "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
  for (const auto& [key, value] : carried) {
    if (Put(key, value) != PrefWrite::kStored) break;
  }
  sqlite3_exec(db_.get(), mode_ == Mode::kFile ? "COMMIT" : "ROLLBACK", nullptr, nullptr, nullptr);
  // Handed out by the first LoadAll, as values read at open are.
  values_ = carried;
  loaded_once_ = false;
}

void SqlitePrefsStore::StartWorkers() {
  syncer_ = std::make_unique<WalSyncer>(path_);
  held_ = std::make_unique<HeldWrites>(path_, std::chrono::milliseconds(options_.quit_wait_ms));
}

SqlitePrefsStore::~SqlitePrefsStore() {
  // What is held goes in first, if the file comes free within the quit wait. Then the
  // workers' connections close, so that ours is the last one and its close checkpoints and
  // syncs the log into the file: the sync at quit.
  if (held_) {
    const HeldWrites::Writes left = held_->Stop();
    Settle();
    if (!left.empty())
      Say("could not store " + std::to_string(left.size()) + " value(s) (" + KeyList(left) +
          ") before quitting: " + path_ + " stayed busy");
    held_.reset();
  }
  syncer_.reset();
  CloseDb();
}

void SqlitePrefsStore::CloseDb() {
  // Statements first: a connection with live statements does not close.
  select_.reset();
  upsert_.reset();
  delete_.reset();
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
  // and the log is synced off the frame loop (Sync) rather than at every commit.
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

  Stmt* targets[] = {&select_, &upsert_, &delete_};
  const char* sqls[] = {kSelect, kUpsert, kDelete};
  for (int i = 0; i < 3; ++i) {
    sqlite3_stmt* raw_stmt = nullptr;
    rc = sqlite3_prepare_v3(db.get(), sqls[i], -1, SQLITE_PREPARE_PERSISTENT, &raw_stmt, nullptr);
    targets[i]->reset(raw_stmt);
    if (rc != SQLITE_OK) {
      fail(rc);
      CloseDb();
      return OpenResult::kCannotWrite;
    }
  }
  db_ = std::move(db);

  // Read everything now: a file that is damaged further in is found here, while it can still
  // be moved aside, rather than at the first LoadAll.
  values_.clear();
  int skipped = 0;
  rc = ReadPrefRows(select_.get(), values_, skipped);
  if (rc != SQLITE_DONE) {
    reason = sqlite3_errmsg(db_.get());
    values_.clear();
    CloseDb();
    return IsBusy(rc) ? OpenResult::kCannotWrite : OpenResult::kDamaged;
  }
  if (skipped > 0) Say(SkippedNote(skipped, path_));
  // From here on the game's thread hardly waits: a busy file hands the write to the worker.
  sqlite3_busy_timeout(db_.get(), options_.busy_wait_ms);
  return OpenResult::kOpen;
}

std::map<std::string, PrefValue, std::less<>> SqlitePrefsStore::LoadAll() {
  if (mode_ != Mode::kFile) return values_;
  if (!loaded_once_) {
    loaded_once_ = true;
    return std::exchange(values_, {});
  }
  PrefValues out;
  int skipped = 0;
  if (ReadPrefRows(select_.get(), out, skipped) != SQLITE_DONE)
    Say("cannot read " + path_ + " (" + sqlite3_errmsg(db_.get()) + ")");
  return out;
}

PrefWrite SqlitePrefsStore::Put(std::string_view key, const PrefValue& value) {
  if (mode_ == Mode::kFile) {
    sqlite3_stmt* s = upsert_.get();
    // SQLITE_STATIC: the key and text outlive the step below, so SQLite need not copy them.
    sqlite3_bind_text(s, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
    if (const auto* i = std::get_if<std::int32_t>(&value)) {
      sqlite3_bind_int(s, 2, *i);
    } else {
      const auto& text = std::get<std::string>(value);
      sqlite3_bind_text(s, 2, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
    }
    const PrefWrite write = Commit(s, key, value);
    if (write != PrefWrite::kRunOnly) return write;
  }
  values_.insert_or_assign(std::string(key), value);
  return PrefWrite::kRunOnly;
}

PrefWrite SqlitePrefsStore::Remove(std::string_view key) {
  if (mode_ == Mode::kFile) {
    sqlite3_stmt* s = delete_.get();
    sqlite3_bind_text(s, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
    const PrefWrite write = Commit(s, key, std::nullopt);
    if (write != PrefWrite::kRunOnly) return write;
  }
  if (auto it = values_.find(key); it != values_.end()) values_.erase(it);
  return PrefWrite::kRunOnly;
}

PrefWrite SqlitePrefsStore::Commit(sqlite3_stmt* statement, std::string_view key,
                                   const std::optional<PrefValue>& value) {
  // Once anything is held, later writes queue behind it: committed here, they would be
  // overwritten by the older value when the held ones go in.
  int rc = SQLITE_BUSY;
  if (!held_->holding()) rc = sqlite3_step(statement);
  sqlite3_reset(statement);
  sqlite3_clear_bindings(statement);
  if (rc == SQLITE_DONE) {
    if (++writes_since_sync_ >= kWritesPerSync) Sync();
    return PrefWrite::kStored;
  }
  if (IsBusy(rc)) {
    held_->Hold(key, value);
    if (!said_busy_) {
      said_busy_ = true;
      Say(path_ + " is busy (another program holds it); holding \"" + std::string(key) +
          "\" and what follows, to store when it is free");
    }
    return PrefWrite::kLater;
  }
  KeepInMemoryFromNow(key, sqlite3_errmsg(db_.get()));
  return PrefWrite::kRunOnly;
}

void SqlitePrefsStore::KeepInMemoryFromNow(std::string_view key, const std::string& why) {
  // What the file holds is the starting point; from here on changes stay in memory, so the
  // file keeps a consistent picture rather than the writes that happened to fit.
  values_.clear();
  int skipped = 0;
  ReadPrefRows(select_.get(), values_, skipped);
  mode_ = Mode::kReadOnly;
  Say("cannot save \"" + std::string(key) + "\" to " + path_ + " (" + why +
      "); the file keeps what it had, changes are kept for this run only");
}

void SqlitePrefsStore::Sync() {
  // After a failed write the file is left alone (its close still syncs what it committed).
  if (!syncer_ || mode_ != Mode::kFile) return;
  writes_since_sync_ = 0;
  if (std::string failure = syncer_->TakeFailure(); !failure.empty())
    Say("cannot sync " + path_ + " (" + failure + "); what was saved may not survive a power loss");
  syncer_->Request();
}

void SqlitePrefsStore::Settle() {
  if (!held_) return;
  HeldWrites::Report report = held_->Take();
  if (!report.stored.empty()) {
    said_busy_ = false;
    Say("stored " + std::to_string(report.stored.size()) + " value(s) held while " + path_ +
        " was busy (" + KeyList(report.stored) + ")");
  }
  if (!report.failure.empty() && mode_ == Mode::kFile) {
    KeepInMemoryFromNow(report.lost.empty() ? std::string_view() : report.lost.begin()->first,
                        report.failure);
    for (auto& [key, value] : report.lost) {
      if (value) {
        values_.insert_or_assign(key, *value);
      } else if (auto it = values_.find(key); it != values_.end()) {
        values_.erase(it);
      }
    }
    Say("not stored: " + KeyList(report.lost) + " (kept for this run only)");
  }
}

PrefsTrouble SqlitePrefsStore::trouble() const {
  if (second_copy_) return PrefsTrouble::kOtherCopy;
  return mode_ == Mode::kFile ? PrefsTrouble::kNone : PrefsTrouble::kCannotWrite;
}

void SqlitePrefsStore::WaitForSync() {
  if (held_) held_->Wait();
  if (syncer_) syncer_->Wait();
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
