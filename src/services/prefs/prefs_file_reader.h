// Reading a saved-preferences file that cannot be written: a read-only file, a file in a
// read-only folder, a file on a full disk. Nothing is written to the file or beside it when
// that can be avoided, so the player's progress on disk stays exactly as it was.
#pragma once

#include <map>
#include <string>

#include "engine/prefs.h"

struct sqlite3;
struct sqlite3_stmt;

namespace tb {

using PrefValues = std::map<std::string, PrefValue, std::less<>>;

// Reads every row of a prepared "SELECT key, value FROM prefs" into `out`. Rows that are
// neither a 32-bit int nor text are counted in `skipped` and left out. Answers the last
// SQLite result code: SQLITE_DONE when everything was read.
int ReadPrefRows(sqlite3_stmt* select, PrefValues& out, int& skipped);

struct PrefsFileRead {
  enum class Outcome {
    kRead,        // `values` holds what the file keeps (a file without the table keeps none)
    kNotAStore,   // the file is not a readable preferences store (garbage, a folder, a table
                  // of another shape, damage): moving it aside loses nothing readable
    kUnreadable,  // the file may be fine but cannot be read now (busy, out of memory, ...)
  };
  Outcome outcome = Outcome::kUnreadable;
  PrefValues values;
  int skipped = 0;     // rows of the wrong type left out
  std::string reason;  // why not, for the log line
};

// Reads the file at `path` without asking to write it. With no write-ahead log content beside
// it the file is opened as immutable (nothing is created next to it, which also works in a
// read-only folder and on a full disk); otherwise it is opened read-only so the log's
// committed values are seen, and when even that cannot be done (a read-only folder without
// the log's index) the file and its log are read from a private copy. The writes in the
// store's recent-writes file are laid over what the file holds.
PrefsFileRead ReadPrefsFile(const std::string& path);

// Every value that can still be read from a damaged file (its log included), in key order
// until the first unreadable part; nothing from a file that is not a database or whose
// "prefs" is not a table of two columns. Nothing in the file runs (no trigger, no view),
// and the read is bounded in time.
PrefValues SalvagePrefs(const std::string& path);

// True for SQLite's answers that mean another connection holds a lock for now.
bool IsBusy(int rc);

// Turns off what a file's schema could make a connection run (triggers, views, functions
// marked unsafe), for connections to a file anyone may have edited.
void DistrustSchema(sqlite3* db);

}  // namespace tb
