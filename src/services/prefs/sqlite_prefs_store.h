// Saved preferences kept in an SQLite file.
//
// Every Put/Remove is appended to the store's recent-writes file before it returns (see
// recent_writes.h), so a value survives the process being killed at any moment; a worker
// commits it into the SQLite file behind the game (see WriteBehind), in WAL mode with
// synchronous=NORMAL. Only a power loss can take the last writes before the next Sync (the
// session asks at pause, quit and scene changes; the store itself every few hundred writes),
// which also runs on the worker. Keys and values only ever reach SQL as bound parameters.
//
// The store never refuses to work, and never gives up the player's progress:
// - One copy of the game writes a file at a time (see OwnerLock): a second copy plays with
//   the values saved so far and keeps its changes for its run only, with a notice.
// - Another program holding the file's write lock for a while (a backup, a database viewer)
//   costs nothing: the writes wait in the recent-writes file and the worker commits them
//   once the lock is free; the game's thread never waits for the lock at all.
// - A file that can be read but not written (a read-only file, a read-only folder, a full
//   disk) is read as it is and left untouched: the game plays with its values, and changes
//   are kept in memory for this run. One log line says so. A write that fails later (the
//   disk filled up) does the same from then on, again with one line.
// - A file that is not a sound store of ours (garbage, a folder, damage anywhere in it, a
//   truncated file, a table of another shape, any other table, index, view or trigger) is
//   found at open by its schema and an integrity check, renamed to "<path>.broken-<stamp>"
//   together with its -wal/-shm/-journal companions, and a fresh file takes its place, with
//   every value SQLite can still read from the old one carried over, and the recent writes
//   over them.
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

class OwnerLock;
class WriteBehind;
struct RecentWrites;

class SqlitePrefsStore final : public PrefsStore {
 public:
  using Log = std::function<void(const std::string& line)>;

  // How the values are kept for this run.
  enum class Mode {
    kFile,      // read from and written to the file
    kReadOnly,  // read from the file, which is left as it was; changes kept in memory
                // (also a second copy of the game, which leaves the file to the first)
    kMemory,    // no file: memory only
  };

  struct Options {
    // Open through SQLite's read-only flag, as for a file this process may not write (tests:
    // they run as root, who writes through file modes).
    bool read_only = false;
    // Runs on the connection once it is open and set up (tests: a page limit as a full disk).
    std::function<void(sqlite3* db)> on_open;
    // How long quitting goes on trying to commit what the worker has not committed yet.
    int quit_wait_ms = 2000;
  };

  // Opens or creates the file at `path`, making missing parent folders. An empty path means
  // "nowhere to keep them": memory only.
  SqlitePrefsStore(std::string path, Log log);
  SqlitePrefsStore(std::string path, Log log, Options options);
  ~SqlitePrefsStore() override;
  SqlitePrefsStore(const SqlitePrefsStore&) = delete;
  SqlitePrefsStore& operator=(const SqlitePrefsStore&) = delete;

  std::map<std::string, PrefValue, std::less<>> LoadAll() override;
  PrefWrite Put(std::string_view key, const PrefValue& value) override;
  PrefWrite Remove(std::string_view key) override;
  // Starts a sync of everything committed so far on the store's worker; returns at once.
  void Sync() override;
  // Reports what the worker did: a busy spell begun or ended, a sync or a commit that failed.
  void Settle() override;
  PrefsTrouble trouble() const override;

  Mode mode() const { return mode_; }
  // True while writes reach the file.
  bool persistent() const { return mode_ == Mode::kFile; }
  const std::string& path() const { return path_; }
  // True while another copy of the game holds the file.
  bool second_copy() const { return second_copy_; }
  // Blocks until every write is committed into the file and the syncs asked for so far are
  // done (tests and benchmarks), then reports as Settle does.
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

  enum class OpenResult { kOpen, kCannotWrite, kDamaged };

  void Open();
  // Opens path_ for reading and writing, checks it is a sound store of ours and reads its
  // values; the reason when it cannot.
  OpenResult TryOpen(std::string& reason);
  // Moves the unusable file aside and starts a fresh one holding `salvaged`, with `recent`
  // over them.
  void Replace(const std::string& reason, const PrefValues& salvaged, const RecentWrites& recent);
  bool MoveAside(const std::string& reason, std::size_t carried);
  // With the file open and checked: commits what a killed run left in the recent-writes file
  // and hands the connection to the worker. False (with the reason) when the file cannot be
  // written after all.
  bool StartWriting(const RecentWrites& recent, std::string& reason);
  // Played from what the file and its recent writes hold, changes in memory (one line).
  void PlayReadOnly(const std::string& reason);
  // Stops writing to the file for the rest of the run after a failed write.
  void KeepInMemoryFromNow(std::string_view key, const std::string& why);
  // Appends one write for the worker; on failure keeps changes in memory from now.
  PrefWrite Write(std::string_view key, const PrefValue* value);
  void CloseDb();
  void Say(const std::string& text) const;

  std::string path_;
  Log log_;
  Options options_;
  Mode mode_ = Mode::kMemory;
  Db db_;  // until the worker takes it over
  std::unique_ptr<OwnerLock> lock_;
  std::unique_ptr<WriteBehind> behind_;
  bool second_copy_ = false;
  // Every value as the game last wrote it: what LoadAll hands out.
  PrefValues values_;
  int writes_since_sync_ = 0;
};

}  // namespace tb
