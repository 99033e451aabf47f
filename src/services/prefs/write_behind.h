// Commits the game's preference writes into the SQLite file behind the game, on a thread and
// connection of its own.
//
// The game's thread only appends each write to the recent-writes file (see recent_writes.h):
// one write() call, after which the write survives the game being killed. This worker then
// commits what was appended into the store, a burst of writes as one transaction, and empties
// the recent-writes file whenever everything in it is in the store. So nothing the game's
// thread does waits for SQLite, its locks, or a sync:
// - Another program holding the file's write lock (a backup, a database viewer) only delays
//   the commit; the writes are safe meanwhile, and go in, in order, once it is free. At quit
//   the worker goes on trying for a bounded time; what is still not in then stays in the
//   recent-writes file, synced, and goes in at the next start.
// - A sync (Sync: a scene change, a pause, quit) commits what was appended, then runs a
//   passive checkpoint, which syncs the log, copies it into the file and syncs the file; a
//   write still waiting for the lock is synced where it is.
// - A commit that fails for good (the disk filled up) is reported once; the writes it held
//   stay in the recent-writes file for the next start, and the owner keeps later changes in
//   memory.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "engine/prefs.h"
#include "services/prefs/recent_writes.h"

struct sqlite3;

namespace tb {

// Commits `writes` into the store's table through `db` as one transaction, waiting for the
// write lock as the connection's busy timeout says. SQLITE_OK, or the code of the failure
// (none of them is in then), with its message in `why` and the key it failed on in `key`.
int CommitWrites(sqlite3* db, const std::vector<RecentWrite>& writes, std::string& why,
                 std::string& key);

class WriteBehind {
 public:
  struct Report {
    bool busy = false;                // the file turned out busy (once a spell)
    std::vector<std::string> stored;  // keys committed as a busy spell ended
    std::string failure;              // why writes cannot be committed at all (once)
    std::string failed_key;           // ... and the write it failed on
    std::string sync_failure;         // why a sync failed (the first time)
  };

  // `db`: the store's connection, open and checked, which this takes over; `recent_fd`: its
  // recent-writes file, open for reading and appending, which this takes over too, holding
  // `unfolded` bytes of writes not yet in the store.
  WriteBehind(std::string path, sqlite3* db, int recent_fd, std::uint64_t unfolded,
              std::chrono::milliseconds quit_wait);
  ~WriteBehind();
  WriteBehind(const WriteBehind&) = delete;
  WriteBehind& operator=(const WriteBehind&) = delete;

  // The game's thread: appends one write (`value` null: delete) to the recent-writes file.
  // Empty once it is there; otherwise why not, and nothing of it is left in the file.
  std::string Append(std::string_view key, const PrefValue* value);
  // Asks for a sync of everything appended so far; returns at once.
  void RequestSync();
  // Blocks until everything appended is in the store and every sync asked for is done, or the
  // commits failed for good, or `limit` passed (tests and benchmarks); true unless it passed.
  bool Wait(std::chrono::milliseconds limit = std::chrono::milliseconds(60000));
  // What happened since the last call (the owner reports it on its own thread).
  Report Take();
  // Commits what it can within the quit wait and closes the connection (its close syncs the
  // log into the file). Answers the keys left only in the recent-writes file because the
  // store stayed busy.
  std::vector<std::string> Stop();

 private:
  void Run();
  bool WorkWaiting() const;
  // One try at committing everything appended so far; false when it was not.
  bool Fold(std::unique_lock<std::mutex>& lock, int busy_ms);
  void SyncNow(std::unique_lock<std::mutex>& lock);
  // Empties the recent-writes file once everything in it is in the store and no reader holds
  // it. Called with the mutex held, so no append comes in between.
  void EmptyRecentIfFolded();

  std::string path_;
  sqlite3* db_;
  int fd_;
  std::chrono::milliseconds quit_wait_;
  std::string record_;  // the game's thread's encoding buffer, kept to save allocations

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable finished_;
  std::uint64_t appended_;    // the file's length: bytes of whole records
  std::uint64_t folded_ = 0;  // bytes of them committed into the store
  std::uint64_t syncs_wanted_ = 0;
  std::uint64_t syncs_done_ = 0;
  bool idle_ = false;  // the worker waits for work: an append wakes it
  bool stop_ = false;
  bool stopped_ = false;
  bool failed_ = false;
  bool busy_spell_ = false;
  bool sync_failed_once_ = false;
  Report report_;
  std::thread worker_;
};

}  // namespace tb
