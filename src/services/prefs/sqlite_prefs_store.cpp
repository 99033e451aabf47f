#include "services/prefs/sqlite_prefs_store.h"

#include <sqlite3.h>

#include <climits>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <system_error>
#include <utility>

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

// Long enough to ride out another copy of the game committing a value; short enough that a
// stuck lock does not freeze the frame loop for long.
constexpr int kBusyTimeoutMs = 500;

constexpr const char* kCompanions[] = {"-wal", "-shm", "-journal"};

// Result codes that say the file itself is unusable, so moving it aside and starting afresh
// can help. Busy, out of memory, disk full and I/O errors are not the file's fault: a fresh
// file would fare no better, and moving the player's values away would only lose them.
bool FileAtFault(int rc) {
  switch (rc & 0xff) {
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
    case SQLITE_CANTOPEN:
    case SQLITE_ERROR:  // our fixed statements fail to prepare: a table of another shape
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_AUTH:
      return true;
    default:
      return false;
  }
}

bool SomethingAt(const fs::path& p) {
  std::error_code ec;
  return fs::symlink_status(p, ec).type() != fs::file_type::not_found && !ec;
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

}  // namespace

void SqlitePrefsStore::DbCloser::operator()(sqlite3* db) const {
  sqlite3_close_v2(db);
}
void SqlitePrefsStore::StmtFinalizer::operator()(sqlite3_stmt* stmt) const {
  sqlite3_finalize(stmt);
}

SqlitePrefsStore::SqlitePrefsStore(std::string path, Log log)
    : path_(std::move(path)), log_(std::move(log)) {
  if (path_.empty()) {
    Say("no place to keep saved preferences; keeping them in memory for this run");
    return;
  }
  const fs::path parent = fs::path(path_).parent_path();
  if (!parent.empty()) {
    std::error_code ec;
    fs::create_directories(parent, ec);
    if (ec) {
      Say("cannot create folder " + parent.string() + " (" + ec.message() +
          "); keeping saved preferences in memory for this run");
      return;
    }
  }

  OpenFailure failure;
  if (TryOpen(failure)) return;
  if (!failure.file_at_fault || !SomethingAt(path_)) {
    Say("cannot open " + path_ + " (" + failure.reason +
        "); keeping saved preferences in memory for this run");
    return;
  }
  // SQLite only says "unable to open database file" for a folder in the way.
  std::error_code ec;
  if (fs::is_directory(path_, ec)) failure.reason = "it is a folder, not a file";
  if (!MoveAside(failure.reason)) return;
  OpenFailure fresh;
  if (TryOpen(fresh)) return;
  Say("cannot create a fresh " + path_ + " (" + fresh.reason +
      "); keeping saved preferences in memory for this run");
}

SqlitePrefsStore::~SqlitePrefsStore() {
  CloseDb();
}

void SqlitePrefsStore::CloseDb() {
  // Statements first: a connection with live statements does not close.
  select_.reset();
  upsert_.reset();
  delete_.reset();
  db_.reset();
}

bool SqlitePrefsStore::TryOpen(OpenFailure& failure) {
  sqlite3* raw = nullptr;
  int rc =
      sqlite3_open_v2(path_.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  Db db(raw);  // closed on every failure path below, even when open itself failed
  auto fail = [&](int code) {
    failure.reason = db ? sqlite3_errmsg(db.get()) : sqlite3_errstr(code);
    failure.file_at_fault = FileAtFault(code);
    return false;
  };
  if (rc != SQLITE_OK) return fail(rc);
  sqlite3_busy_timeout(db.get(), kBusyTimeoutMs);

  // journal_mode answers with the mode now in force; it is also the first read of the file,
  // which is where garbage shows up as "file is not a database".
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
  for (const char* sql : {"PRAGMA synchronous = FULL", kCreateTable}) {
    rc = sqlite3_exec(db.get(), sql, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) return fail(rc);
  }
  if (sqlite3_db_readonly(db.get(), "main") == 1) {
    failure.reason = "the file is read-only";
    failure.file_at_fault = true;
    return false;
  }

  Stmt* targets[] = {&select_, &upsert_, &delete_};
  const char* sqls[] = {kSelect, kUpsert, kDelete};
  for (int i = 0; i < 3; ++i) {
    sqlite3_stmt* raw_stmt = nullptr;
    rc = sqlite3_prepare_v3(db.get(), sqls[i], -1, SQLITE_PREPARE_PERSISTENT, &raw_stmt, nullptr);
    targets[i]->reset(raw_stmt);
    if (rc != SQLITE_OK) {
      fail(rc);
      CloseDb();
      return false;
    }
  }
  db_ = std::move(db);

  // Read everything now: a file that is damaged further in is found here, while it can still
  // be moved aside, rather than at the first LoadAll.
  std::string error;
  values_.clear();
  if (!ReadAll(values_, error)) {
    failure.reason = error;
    failure.file_at_fault = FileAtFault(sqlite3_errcode(db_.get()));
    values_.clear();
    CloseDb();
    return false;
  }
  return true;
}

bool SqlitePrefsStore::ReadAll(std::map<std::string, PrefValue, std::less<>>& out,
                               std::string& error) {
  sqlite3_stmt* s = select_.get();
  int skipped = 0;
  int rc;
  while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
    const auto* key_text = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
    if (key_text == nullptr) {
      ++skipped;
      continue;
    }
    std::string key(key_text, static_cast<std::size_t>(sqlite3_column_bytes(s, 0)));
    switch (sqlite3_column_type(s, 1)) {
      case SQLITE_INTEGER: {
        const sqlite3_int64 v = sqlite3_column_int64(s, 1);
        if (v < INT32_MIN || v > INT32_MAX) {
          ++skipped;
          break;
        }
        out.insert_or_assign(std::move(key), static_cast<std::int32_t>(v));
        break;
      }
      case SQLITE_TEXT: {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s, 1));
        out.insert_or_assign(
            std::move(key),
            std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(s, 1))));
        break;
      }
      default:
        ++skipped;
        break;
    }
  }
  const bool ok = rc == SQLITE_DONE;
  if (!ok) error = sqlite3_errmsg(db_.get());
  sqlite3_reset(s);
  if (skipped > 0)
    Say("ignored " + std::to_string(skipped) + " stored value(s) in " + path_ +
        " that are neither a 32-bit int nor text");
  return ok;
}

std::map<std::string, PrefValue, std::less<>> SqlitePrefsStore::LoadAll() {
  if (!db_) return values_;
  if (!loaded_once_) {
    loaded_once_ = true;
    return std::exchange(values_, {});
  }
  std::map<std::string, PrefValue, std::less<>> out;
  std::string error;
  if (!ReadAll(out, error)) Say("cannot read " + path_ + " (" + error + ")");
  return out;
}

void SqlitePrefsStore::Put(std::string_view key, const PrefValue& value) {
  if (!db_) {
    values_.insert_or_assign(std::string(key), value);
    return;
  }
  sqlite3_stmt* s = upsert_.get();
  // SQLITE_STATIC: the key and text outlive the step below, so SQLite need not copy them.
  sqlite3_bind_text(s, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
  if (const auto* i = std::get_if<std::int32_t>(&value)) {
    sqlite3_bind_int(s, 2, *i);
  } else {
    const auto& text = std::get<std::string>(value);
    sqlite3_bind_text(s, 2, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
  }
  const int rc = sqlite3_step(s);
  if (rc != SQLITE_DONE)
    Say("cannot save \"" + std::string(key) + "\" to " + path_ + " (" + sqlite3_errmsg(db_.get()) +
        "); it is kept for this run only");
  sqlite3_reset(s);
  sqlite3_clear_bindings(s);
}

void SqlitePrefsStore::Remove(std::string_view key) {
  if (!db_) {
    if (auto it = values_.find(key); it != values_.end()) values_.erase(it);
    return;
  }
  sqlite3_stmt* s = delete_.get();
  sqlite3_bind_text(s, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
  const int rc = sqlite3_step(s);
  if (rc != SQLITE_DONE)
    Say("cannot delete \"" + std::string(key) + "\" from " + path_ + " (" +
        sqlite3_errmsg(db_.get()) + "); it is gone for this run only");
  sqlite3_reset(s);
  sqlite3_clear_bindings(s);
}

bool SqlitePrefsStore::MoveAside(const std::string& reason) {
  CloseDb();
  const std::string target = FreeBrokenName(path_);
  std::error_code ec;
  fs::rename(path_, target, ec);
  if (ec) {
    Say("cannot use " + path_ + " (" + reason + ") nor move it aside (" + ec.message() +
        "); keeping saved preferences in memory for this run");
    return false;
  }
  // A stale write-ahead log left beside the new file would be replayed into it on open.
  std::string moved_companions;
  for (const char* suffix : kCompanions) {
    if (!SomethingAt(path_ + suffix)) continue;
    fs::rename(path_ + suffix, target + suffix, ec);
    if (ec) {
      Say("moved unusable " + path_ + " to " + target + " (" + reason + ") but cannot move " +
          path_ + suffix + " (" + ec.message() +
          "); keeping saved preferences in memory for this run");
      return false;
    }
    moved_companions += std::string(moved_companions.empty() ? " (and its " : ", ") + suffix;
  }
  if (!moved_companions.empty()) moved_companions += ")";
  Say("moved unusable " + path_ + moved_companions + " to " + target + " (" + reason +
      "); starting a fresh file");
  return true;
}

void SqlitePrefsStore::Say(const std::string& text) const {
  if (log_) log_("PREFS: " + text);
}

}  // namespace tb
