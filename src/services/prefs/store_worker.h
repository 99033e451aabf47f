// The preferences store's work off the frame loop, on a thread and connection of its own:
// syncing what is committed, and committing writes the game could not commit itself because
// another program held the file's write lock at that moment.
//
// Syncing: with synchronous=NORMAL a commit is safe from the process dying at once but sits
// in the operating system's cache until the log is synced. A sync (an fsync or two) can take
// milliseconds, too long for the frame that asked for it, so it runs here: a passive
// checkpoint, which syncs the log, copies it into the file and syncs the file. Passive
// checkpoints never wait for the game's writes nor hold them up. Requests that arrive while
// one runs fold into the next one.
//
// Held writes: a backup, a database viewer or any other program may hold the write lock for
// a while. The game's thread gives up after a few milliseconds and hands the write here; the
// worker commits every held write in one transaction as soon as the lock can be had, trying
// again and again (each try bounded) for as long as the run lasts, and once more, for a
// bounded time, at quit. Once anything is held, later writes join it (last value per key)
// rather than overtaking it, so the file always ends with the latest value of every key.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/prefs.h"

struct sqlite3;

namespace tb {

class StoreWorker {
 public:
  // Held writes: key -> the value to store, or nothing to delete it.
  using Writes = std::map<std::string, std::optional<PrefValue>, std::less<>>;

  struct Report {
    std::vector<std::string> stored;      // held keys committed since the last report
    std::string sync_failure;             // why the first failed sync failed (once)
    std::string write_failure;            // why held writes cannot be stored at all (once)
    Writes lost;                          // with write_failure: what could not be stored
  };

  // `quit_wait`: how long the destructor goes on trying to commit held writes.
  explicit StoreWorker(std::string path,
                       std::chrono::milliseconds quit_wait = std::chrono::milliseconds(2000));
  // Finishes the sync under way (a request not yet started is dropped: the file's own close
  // syncs right after), commits what is held if the lock can be had within the quit wait,
  // and closes the worker's connection. Answers through `left_over` what stayed held.
  ~StoreWorker();
  StoreWorker(const StoreWorker&) = delete;
  StoreWorker& operator=(const StoreWorker&) = delete;

  // Asks for a sync of everything committed so far; returns at once.
  void Request();
  // Hands over a write to commit when the file can be had; returns at once.
  void Hold(std::string_view key, std::optional<PrefValue> value);
  // True while writes wait to be committed (the caller's next writes must join them).
  bool holding() const;
  // Blocks until every sync asked for so far is done and nothing is held, or `limit` passed
  // (tests and benchmarks); true when everything was done.
  bool Wait(std::chrono::milliseconds limit = std::chrono::milliseconds(60000));
  // Syncs finished so far, failed ones included.
  std::uint64_t done() const;
  // What happened since the last call (the owner reports it on its own thread).
  Report Take();
  // Stops and answers what could not be committed in the quit wait (the destructor's work,
  // for an owner that wants to say what was left).
  Writes Stop();

 private:
  void Run();
  // One try at committing everything held; false when the file stayed busy.
  bool CommitHeld(std::unique_lock<std::mutex>& lock, int busy_ms);

  std::string path_;
  std::chrono::milliseconds quit_wait_;
  sqlite3* db_ = nullptr;  // the worker's own, opened on first use
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable finished_;
  std::uint64_t requested_ = 0;
  std::uint64_t done_ = 0;
  bool stop_ = false;
  bool stopped_ = false;
  bool sync_failed_once_ = false;
  bool write_failed_ = false;
  Writes held_;
  Writes in_flight_;  // taken out of held_ by the try under way
  bool trying_ = false;
  Report report_;
  std::thread worker_;
};

}  // namespace tb
