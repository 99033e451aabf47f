// Saved preferences kept in an SQLite file.
//
// Every Put/Remove is its own transaction, committed before it returns, in WAL mode with
// synchronous=NORMAL: a committed value survives the process being killed at any moment;
// only a power loss can take the last ones before the next Sync (the session asks at pause,
// quit and scene changes; the store itself every few hundred writes), which runs off the
// frame loop (see WalSyncer). Keys and values only ever reach SQL as bound parameters of
// statements prepared once at open time.
//
// The store never refuses to work, and never gives up the player's progress:
// - A file that can be read but not written (a read-only file, a read-only folder, a full
//   disk) is read as it is and left untouched: the game plays with its values, and changes
//   are kept in memory for this run. One log line says so. A write that fails later (the
//   disk filled up) does the same from then on, again with one line.
// - Only a file that is not a readable store at all (garbage, a folder, a table of another
//   shape, damage) is renamed to "<path>.broken-<stamp>" together with its -wal/-shm/-journal
//   companions, and a fresh file takes its place.
// - With no file to be had at all (no path, no folder) the values live in memory.
// Every such event is one log line starting with "PREFS: ".
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "engine/prefs.h"
#include "services/prefs/prefs_file_reader.h"

struct sqlite3;
struct sqlite3_stmt;

namespace tb {

class WalSyncer;

class SqlitePrefsStore final : public PrefsStore {
 public:
  using Log = std::function<void(const std::string& line)>;

  // How the values are kept for this run.
  enum class Mode {
    kFile,      // read from and written to the file
    kReadOnly,  // read from the file, which is left as it was; changes kept in memory
    kMemory,    // no file: memory only
  };

  struct Options {
    // Open through SQLite's read-only flag, as for a file this process may not write (tests:
    // they run as root, who writes through file modes).
    bool read_only = false;
    // Runs on the connection once it is open and set up (tests: a page limit as a full disk).
    std::function<void(sqlite3* db)> on_open;
  };

  // Opens or creates the file at `path`, making missing parent folders. An empty path means
  // "nowhere to keep them": memory only.
  SqlitePrefsStore(std::string path, Log log);
  SqlitePrefsStore(std::string path, Log log, Options options);
  ~SqlitePrefsStore() override;
  SqlitePrefsStore(const SqlitePrefsStore&) = delete;
  SqlitePrefsStore& operator=(const SqlitePrefsStore&) = delete;

  std::map<std::string, PrefValue, std::less<>> LoadAll() override;
  void Put(std::string_view key, const PrefValue& value) override;
  void Remove(std::string_view key) override;
  // Starts a sync of everything committed so far on the store's worker; returns at once.
  void Sync() override;

  Mode mode() const { return mode_; }
  // True while writes reach the file.
  bool persistent() const { return mode_ == Mode::kFile; }
  const std::string& path() const { return path_; }
  // Blocks until the syncs asked for so far are done (tests and benchmarks).
  void WaitForSync();

 private:
  struct DbCloser {
    void operator()(sqlite3* db) const;
  };
  struct StmtFinalizer {
    void operator()(sqlite3_stmt* stmt) const;
  };
  using Db = std::unique_ptr<sqlite3, DbCloser>;
  using Stmt = std::unique_ptr<sqlite3_stmt, StmtFinalizer>;

  void Open();
  // Opens path_ for reading and writing; false with the reason when it cannot be had so.
  bool TryOpen(std::string& reason);
  bool MoveAside(const std::string& reason);
  // Stops writing to the file for the rest of the run after a failed write.
  void KeepInMemoryFromNow(std::string_view key, const std::string& why);
  // Runs a bound write statement as its own transaction. On success counts it (now and then
  // asking for a sync, so the log stays small); on failure keeps changes in memory from now.
  bool Commit(sqlite3_stmt* statement, std::string_view key);
  void CloseDb();
  void Say(const std::string& text) const;

  std::string path_;
  Log log_;
  Options options_;
  Mode mode_ = Mode::kMemory;
  Db db_;
  Stmt select_;
  Stmt upsert_;
  Stmt delete_;
  std::unique_ptr<WalSyncer> syncer_;
  // Values read while opening, handed out by the first LoadAll; in the memory modes also
  // every change since, the whole store for this run.
  PrefValues values_;
  bool loaded_once_ = false;
  int writes_since_sync_ = 0;
};

}  // namespace tb
