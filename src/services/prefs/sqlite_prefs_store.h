// Saved preferences kept in an SQLite file.
//
// Every Put/Remove is its own transaction in WAL mode with synchronous=FULL, so a value is on
// disk when the call returns and a crash right after it loses nothing. Keys and values only
// ever reach SQL as bound parameters of statements prepared once at open time.
//
// The store never refuses to work. A file at the path that is not a usable database (garbage,
// a directory, a table of another shape, unreadable) is renamed to "<path>.broken-<stamp>"
// together with its -wal/-shm/-journal companions, so nothing the player had is overwritten,
// and a fresh file takes its place. If no file can be had at all (the folder is not writable,
// the path is empty) the values live in memory for this run. Each such event is one log line
// starting with "PREFS: ". Failed writes later on are logged too; the game goes on with the
// value held in memory by `Prefs`.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "engine/prefs.h"

struct sqlite3;
struct sqlite3_stmt;

namespace tb {

class SqlitePrefsStore final : public PrefsStore {
 public:
  using Log = std::function<void(const std::string& line)>;

  // Opens or creates the file at `path`, making missing parent folders. An empty path means
  // "nowhere to keep them": memory only.
  SqlitePrefsStore(std::string path, Log log);
  ~SqlitePrefsStore() override;
  SqlitePrefsStore(const SqlitePrefsStore&) = delete;
  SqlitePrefsStore& operator=(const SqlitePrefsStore&) = delete;

  std::map<std::string, PrefValue, std::less<>> LoadAll() override;
  void Put(std::string_view key, const PrefValue& value) override;
  void Remove(std::string_view key) override;

  // False when the values are kept in memory only (no usable file could be had).
  bool persistent() const { return db_ != nullptr; }
  const std::string& path() const { return path_; }

 private:
  struct DbCloser {
    void operator()(sqlite3* db) const;
  };
  struct StmtFinalizer {
    void operator()(sqlite3_stmt* stmt) const;
  };
  using Db = std::unique_ptr<sqlite3, DbCloser>;
  using Stmt = std::unique_ptr<sqlite3_stmt, StmtFinalizer>;

  // Result of trying to use the file at path_: empty on success, else why not, and whether
  // the reason lies in the file itself (then moving it aside helps).
  struct OpenFailure {
    std::string reason;
    bool file_at_fault = false;
  };

  bool TryOpen(OpenFailure& failure);
  bool ReadAll(std::map<std::string, PrefValue, std::less<>>& out, std::string& error);
  bool MoveAside(const std::string& reason);
  void CloseDb();
  void Say(const std::string& text) const;

  std::string path_;
  Log log_;
  Db db_;
  Stmt select_;
  Stmt upsert_;
  Stmt delete_;
  // Values read while opening, handed out by the first LoadAll; also the whole store when
  // running from memory.
  std::map<std::string, PrefValue, std::less<>> values_;
  bool loaded_once_ = false;
};

}  // namespace tb
