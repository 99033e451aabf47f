// Opening an SQLite file for writing, its folder made first when missing.
#pragma once

#include <string>

struct sqlite3;

namespace tb::analytics {

// The open connection, or null with why in `error` ("cannot open "PATH": ...").
sqlite3* OpenSqliteFile(const std::string& path, std::string* error);

}  // namespace tb::analytics
