#include "services/prefs/prefs_file_reader.h"

#include <sqlite3.h>
#include <stdlib.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <system_error>

#include "services/prefs/recent_writes.h"

namespace tb {
namespace {

namespace fs = std::filesystem;

struct DbCloser {
  void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
struct StmtFinalizer {
  void operator()(sqlite3_stmt* stmt) const { sqlite3_finalize(stmt); }
};
using Db = std::unique_ptr<sqlite3, DbCloser>;
using Stmt = std::unique_ptr<sqlite3_stmt, StmtFinalizer>;

// A write-ahead log holds committed values only past its 32-byte header; a rollback journal
// with anything in it may be a transaction to undo. Either way the file alone is not the
// whole story, and it must not be read as immutable.
bool CompanionsHoldData(const std::string& path) {
  std::error_code ec;
  const auto wal = fs::file_size(path + "-wal", ec);
  if (!ec && wal > 32) return true;
  const auto journal = fs::file_size(path + "-journal", ec);
  return !ec && journal > 0;
}

// "file:///abs/path?query" with every byte of the path that is not plainly safe
// percent-encoded, so a "?", "#" or "%" in a folder name cannot add parameters of its own.
std::string FileUri(const std::string& path, const char* query) {
  std::error_code ec;
  fs::path absolute = fs::absolute(path, ec);
  const std::string text = ec ? path : absolute.string();
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string uri = "file://";
  for (unsigned char c : text) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '/' || c == '-' || c == '_' || c == '.' || c == '~';
    if (plain) {
      uri += static_cast<char>(c);
    } else {
      uri += '%';
      uri += kHex[c >> 4];
      uri += kHex[c & 15];
    }
  }
  uri += '?';
  uri += query;
  return uri;
}

PrefsFileRead::Outcome Classify(int rc) {
  switch (rc & 0xff) {
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
    case SQLITE_ERROR:  // the select does not prepare: a "prefs" table of another shape
      return PrefsFileRead::Outcome::kNotAStore;
    default:
      return PrefsFileRead::Outcome::kUnreadable;
  }
}

PrefsFileRead ReadFrom(const std::string& name, int flags) {
  PrefsFileRead result;
  sqlite3* raw = nullptr;
  int rc = sqlite3_open_v2(name.c_str(), &raw, flags, nullptr);
  Db db(raw);
  auto fail = [&](int code) {
    result.reason = db ? sqlite3_errmsg(db.get()) : sqlite3_errstr(code);
    result.outcome = Classify(code);
    result.values.clear();
    return result;
  };
  if (rc != SQLITE_OK) return fail(rc);
  DistrustSchema(db.get());

  // The schema is the first read of the file: garbage shows up here as "not a database".
  sqlite3_stmt* raw_stmt = nullptr;
  rc = sqlite3_prepare_v2(db.get(),
                          "SELECT 1 FROM sqlite_schema WHERE type = 'table' AND name = 'prefs'", -1,
                          &raw_stmt, nullptr);
  Stmt schema(raw_stmt);
  if (rc != SQLITE_OK) return fail(rc);
  rc = sqlite3_step(schema.get());
  if (rc == SQLITE_DONE) {  // an empty database: a store that keeps nothing yet
    result.outcome = PrefsFileRead::Outcome::kRead;
    return result;
  }
  if (rc != SQLITE_ROW) return fail(rc);

  rc = sqlite3_prepare_v2(db.get(), "SELECT key, value FROM prefs", -1, &raw_stmt, nullptr);
  Stmt select(raw_stmt);
  if (rc != SQLITE_OK) return fail(rc);
  rc = ReadPrefRows(select.get(), result.values, result.skipped);
  if (rc != SQLITE_DONE) return fail(rc);
  result.outcome = PrefsFileRead::Outcome::kRead;
  return result;
}

// Copies the file and its log into a private folder and reads the copy, which SQLite may
// then index as it likes. For a read-only folder where the log's index file is missing.
PrefsFileRead ReadCopy(const std::string& path) {
  std::string folder = (fs::temp_directory_path() / "toybox-prefs-read-XXXXXX").string();
  if (mkdtemp(folder.data()) == nullptr) return {};
  const std::string copy = folder + "/prefs.sqlite";
  std::error_code ec;
  PrefsFileRead result;
  if (fs::copy_file(path, copy, ec) && !ec) {
    if (fs::exists(path + "-wal", ec)) fs::copy_file(path + "-wal", copy + "-wal", ec);
    if (!ec) result = ReadFrom(copy, SQLITE_OPEN_READONLY);
  }
  fs::remove_all(folder, ec);
  return result;
}

}  // namespace

bool IsBusy(int rc) {
  return (rc & 0xff) == SQLITE_BUSY || (rc & 0xff) == SQLITE_LOCKED;
}

void DistrustSchema(sqlite3* db) {
  sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
  sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_VIEW, 0, nullptr);
  sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
  sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
}

PrefValues SalvagePrefs(const std::string& path) {
  PrefValues values;
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) return values;
  sqlite3* raw = nullptr;
  const int rc = sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr);
  Db db(raw);
  if (rc != SQLITE_OK) return values;
  DistrustSchema(db.get());
  // A damaged b-tree can send a scan round in circles SQLite does not always notice; a
  // second is far more than a store of this game's size needs.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
  sqlite3_progress_handler(
      db.get(), 1000,
      [](void* until) {
        return std::chrono::steady_clock::now() >
                       *static_cast<std::chrono::steady_clock::time_point*>(until)
                   ? 1
                   : 0;
      },
      const_cast<std::chrono::steady_clock::time_point*>(&deadline));
  sqlite3_stmt* raw_stmt = nullptr;
  if (sqlite3_prepare_v2(db.get(),
                         "SELECT 1 FROM sqlite_schema WHERE type = 'table' AND name = 'prefs'", -1,
                         &raw_stmt, nullptr) != SQLITE_OK)
    return values;
  Stmt schema(raw_stmt);
  if (sqlite3_step(schema.get()) != SQLITE_ROW) return values;
  if (sqlite3_prepare_v2(db.get(), "SELECT key, value FROM prefs", -1, &raw_stmt, nullptr) !=
      SQLITE_OK)
    return values;
  Stmt select(raw_stmt);
  int skipped = 0;
  ReadPrefRows(select.get(), values, skipped);  // what came before an error is kept
  return values;
}

int ReadPrefRows(sqlite3_stmt* select, PrefValues& out, int& skipped) {
  int rc;
  while ((rc = sqlite3_step(select)) == SQLITE_ROW) {
    const auto* key_text = reinterpret_cast<const char*>(sqlite3_column_text(select, 0));
    if (key_text == nullptr) {
      ++skipped;
      continue;
    }
    std::string key(key_text, static_cast<std::size_t>(sqlite3_column_bytes(select, 0)));
    switch (sqlite3_column_type(select, 1)) {
      case SQLITE_INTEGER: {
        const sqlite3_int64 v = sqlite3_column_int64(select, 1);
        if (v < INT32_MIN || v > INT32_MAX) {
          ++skipped;
          break;
        }
        out.insert_or_assign(std::move(key), static_cast<std::int32_t>(v));
        break;
      }
      case SQLITE_TEXT: {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(select, 1));
        out.insert_or_assign(
            std::move(key),
            std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(select, 1))));
        break;
      }
      default:
        ++skipped;
        break;
    }
  }
  sqlite3_reset(select);
  return rc;
}

namespace {

PrefsFileRead ReadStore(const std::string& path) {
  std::error_code ec;
  if (fs::is_directory(path, ec)) {
    PrefsFileRead folder;
    folder.outcome = PrefsFileRead::Outcome::kNotAStore;
    folder.reason = "it is a folder, not a file";
    return folder;
  }
  if (!CompanionsHoldData(path))
    return ReadFrom(FileUri(path, "immutable=1"), SQLITE_OPEN_READONLY | SQLITE_OPEN_URI);
  PrefsFileRead direct = ReadFrom(path, SQLITE_OPEN_READONLY);
  if (direct.outcome != PrefsFileRead::Outcome::kUnreadable) return direct;
  PrefsFileRead copied = ReadCopy(path);
  return copied.outcome == PrefsFileRead::Outcome::kRead ? copied : direct;
}

}  // namespace

PrefsFileRead ReadPrefsFile(const std::string& path) {
  // Held from before the store is read until after its recent writes are, so that the copy
  // writing the store cannot empty them meanwhile (see recent_writes.h).
  const RecentWritesReader recent(path);
  PrefsFileRead result = ReadStore(path);
  if (result.outcome == PrefsFileRead::Outcome::kRead)
    ApplyRecentWrites(recent.Read().writes, result.values);
  return result;
}

}  // namespace tb
