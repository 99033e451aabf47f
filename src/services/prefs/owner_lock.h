// One copy of the game at a time writes a preferences store.
//
// Two copies playing from one file would each keep what they read at start and write their
// own next values over the other's: a level won in one copy goes back down when the other
// wins its next one. So the first copy to open a store holds it for its whole run, by an
// exclusive lock on a small file beside it ("<store>-lock"); a copy that finds it held plays
// with the values saved so far and keeps its own changes for the run only, with a notice.
//
// Why a lock held for the run rather than re-reading before each write and merging: the
// values are not all counters that only grow (the trading duel's reset puts its level back
// to 0 on purpose, the sound switch goes both ways), so no merge rule can tell which copy
// is right; and a copy that re-read underneath a running scene would show one level while
// saving another. The lock file is not the store itself: SQLite's own locks on the store
// stay as they are (a backup or a database viewer can still read it while the game runs),
// and closing our descriptor cannot drop them. The kernel lets the lock go when the process
// ends however it ends, so a crashed copy never leaves the store held.
#pragma once

#include <string>

namespace tb {

class OwnerLock {
 public:
  enum class State {
    kHeld,        // this run holds the store
    kTaken,       // another copy holds it
    kUnavailable  // no lock can be had here (reason()); the store's own checks decide
  };

  // Tries, without waiting, to take the lock for the store at `store_path`.
  explicit OwnerLock(const std::string& store_path);
  ~OwnerLock();
  OwnerLock(const OwnerLock&) = delete;
  OwnerLock& operator=(const OwnerLock&) = delete;

  State state() const { return state_; }
  const std::string& reason() const { return reason_; }
  // The lock file's name for `store_path`.
  static std::string PathFor(const std::string& store_path) { return store_path + "-lock"; }

 private:
  int fd_ = -1;
  State state_ = State::kUnavailable;
  std::string reason_;
};

}  // namespace tb
