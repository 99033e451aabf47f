/*
 * Opens an SQLite database for reading and writing, and hands the connection to the caller, who
 * must close it.
 */
#include "services/analytics/sqlite_file.h"

#include <sqlite3.h>

#include <filesystem>
#include <system_error>

namespace tb::analytics {

sqlite3* OpenSqliteFile(const std::string& path, std::string* error) {
  std::error_code ec;
  const auto folder = std::filesystem::path(path).parent_path();
  // A failure here is not reported by itself; it shows when the open below fails.
  if (!folder.empty()) std::filesystem::create_directories(folder, ec);
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
      SQLITE_OK) {
    *error = "cannot open \"" + path + "\": " + (db ? sqlite3_errmsg(db) : "out of memory");
    // A failed open usually still yields a handle, which carries the message and must be closed.
    sqlite3_close(db);
    return nullptr;
  }
  return db;
}

}  // namespace tb::analytics
