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
// - One copy of the game writes a file at a time (see OwnerLock): a second copy plays with
//   the values saved so far and keeps its changes for its run only, with a notice.
// - Another program holding the file's write lock for a while (a backup, a database viewer)
//   costs nothing: the write is held and committed off the frame loop once the lock is free
//   (Put answers kLater, see HeldWrites); the game's thread waits a few milliseconds at most.
// - A file that can be read but not written (a read-only file, a read-only folder, a full
//   disk) is read as it is and left untouched: the game plays with its values, and changes
//   are kept in memory for this run. One log line says so. A write that fails later (the
//   disk filled up) does the same from then on, again with one line.
// - A file that is not a sound store of ours (garbage, a folder, damage anywhere in it, a
//   truncated file, a table of another shape, any other table, index, view or trigger) is
//   found at open by its schema and an integrity check, renamed to "<path>.broken-<stamp>"
//   together with its -wal/-shm/-journal companions, and a fresh file takes its place, with
//   every value SQLite can still read from the old one carried over.
// - With no file to be had at all (no path, no folder) the values live in memory.
// Every such event is one log line starting with "PREFS: ".
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine/prefs.h"
#include "services/prefs/prefs_file_reader.h"

struct sqlite3;
struct sqlite3_stmt;

namespace tb {

class OwnerLock;
class HeldWrites;
class WalSyncer;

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
    // How long the game's thread waits for the write lock before handing a write to the
    // worker, and how long quitting goes on trying to store what is held.
    int busy_wait_ms = 3;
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
  // Reports what the workers did: held writes stored, a sync or a held write that failed.
  void Settle() override;
  PrefsTrouble trouble() const override;

  Mode mode() const { return mode_; }
  // True while writes reach the file.
  bool persistent() const { return mode_ == Mode::kFile; }
  const std::string& path() const { return path_; }
  // True while another copy of the game holds the file.
  bool second_copy() const { return second_copy_; }
  // Blocks until the syncs asked for so far are done and nothing is held (tests and
  // benchmarks), then reports as Settle does.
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
  // Opens path_ for reading and writing and checks it is a sound store of ours; the reason
  // when it is not.
  OpenResult TryOpen(std::string& reason);
  // Moves the unusable file aside and starts a fresh one holding `carried`.
  void Replace(const std::string& reason, const PrefValues& carried);
  bool MoveAside(const std::string& reason, std::size_t carried);
  void StartWorkers();
  // Stops writing to the file for the rest of the run after a failed write.
  void KeepInMemoryFromNow(std::string_view key, const std::string& why);
  // Runs a bound write statement as its own transaction. On success counts it (now and then
  // asking for a sync, so the log stays small); a busy file hands the write to the worker;
  // any other failure keeps changes in memory from now.
  PrefWrite Commit(sqlite3_stmt* statement, std::string_view key,
                   const std::optional<PrefValue>& value);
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
  std::unique_ptr<OwnerLock> lock_;
  std::unique_ptr<WalSyncer> syncer_;
  std::unique_ptr<HeldWrites> held_;
  bool second_copy_ = false;
  bool said_busy_ = false;  // the held-writes line said, until they are stored
  // Values read while opening, handed out by the first LoadAll; in the memory modes also
  // every change since, the whole store for this run.
  PrefValues values_;
  bool loaded_once_ = false;
  int writes_since_sync_ = 0;
};

}  // namespace tb
