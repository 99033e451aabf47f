// Makes what a write-ahead-logged SQLite file has committed survive a power loss, off the
// frame loop.
//
// With synchronous=NORMAL a commit is safe from the process dying at once but sits in the
// operating system's cache until the log is synced. A sync (an fsync or two) can take
// milliseconds, too long for the frame that asked for it, so it runs on a worker thread of
// its own with its own connection: a passive checkpoint, which syncs the log, copies it into
// the file and syncs the file. Passive checkpoints never wait for the game's writes nor hold
// them up. Requests that arrive while one runs fold into the next one.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

namespace tb {

class WalSyncer {
 public:
  explicit WalSyncer(std::string path);
  // Finishes the sync under way (a request not yet started is dropped: the file's own close
  // syncs right after) and closes the worker's connection.
  ~WalSyncer();
  WalSyncer(const WalSyncer&) = delete;
  WalSyncer& operator=(const WalSyncer&) = delete;

  // Asks for a sync of everything committed so far; returns at once.
  void Request();
  // Blocks until every sync asked for so far is done (tests and benchmarks).
  void Wait();
  // Syncs finished so far, failed ones included.
  std::uint64_t done() const;
  // Why the first sync that failed did (empty when none did, or once taken): the owner
  // reports it on its own thread.
  std::string TakeFailure();

 private:
  void Run();

  std::string path_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable finished_;
  std::uint64_t requested_ = 0;
  std::uint64_t done_ = 0;
  bool stop_ = false;
  bool failed_once_ = false;
  std::string failure_;
  std::thread worker_;
};

}  // namespace tb
