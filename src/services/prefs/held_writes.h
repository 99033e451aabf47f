// Writes to the preferences store that the game's thread could not commit because another
// program held the file's write lock at that moment (a backup, a database viewer), committed
// on a thread and connection of their own as soon as the lock can be had.
//
// The game's thread gives up after a few milliseconds and hands the write here; every held
// write goes in as one transaction, tried again and again (each try bounded) for as long as
// the run lasts, and once more, for a bounded time, at quit. Once anything is held, later
// writes join it (last value per key) rather than overtaking it, so the file always ends with
// the latest value of every key.
#pragma once

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "engine/prefs.h"

struct sqlite3;

namespace tb {

class HeldWrites {
 public:
  // Key -> the value to store, or nothing to delete it.
  using Writes = std::map<std::string, std::optional<PrefValue>, std::less<>>;

  struct Report {
    std::vector<std::string> stored;  // held keys committed since the last report
    std::string failure;              // why held writes cannot be stored at all (once)
    Writes lost;                      // with `failure`: what could not be stored
  };

  // `quit_wait`: how long Stop goes on trying to commit what is held.
  explicit HeldWrites(std::string path,
                      std::chrono::milliseconds quit_wait = std::chrono::milliseconds(2000));
  ~HeldWrites();
  HeldWrites(const HeldWrites&) = delete;
  HeldWrites& operator=(const HeldWrites&) = delete;

  // Hands over a write to commit when the file can be had; returns at once.
  void Hold(std::string_view key, std::optional<PrefValue> value);
  // True while writes wait to be committed (the caller's next writes must join them).
  bool holding() const;
  // Blocks until nothing is held or `limit` passed (tests); true when nothing is.
  bool Wait(std::chrono::milliseconds limit = std::chrono::milliseconds(60000));
  // What happened since the last call (the owner reports it on its own thread).
  Report Take();
  // Commits what is held if the lock can be had within the quit wait, closes the connection
  // and answers what could not be committed.
  Writes Stop();

 private:
  void Run();
  // One try at committing everything held; false when it was not.
  bool CommitHeld(std::unique_lock<std::mutex>& lock, int busy_ms);

  std::string path_;
  std::chrono::milliseconds quit_wait_;
  sqlite3* db_ = nullptr;  // the worker's own, opened on first use
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable finished_;
  bool stop_ = false;
  bool stopped_ = false;
  bool failed_ = false;
  Writes held_;
  Writes in_flight_;  // taken out of held_ by the try under way
  bool trying_ = false;
  Report report_;
  std::thread worker_;
};

}  // namespace tb
