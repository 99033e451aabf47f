#include "services/prefs/owner_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tb {

OwnerLock::OwnerLock(const std::string& store_path) {
  const std::string path = PathFor(store_path);
  // Read access is enough for flock, so a lock file left read-only still works; no
  // following a link someone put there, and no descriptor leaking into a child process.
  fd_ = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd_ < 0 && (errno == EACCES || errno == EROFS))
    fd_ = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd_ < 0) {
    reason_ = std::strerror(errno);
    return;
  }
  int rc;
  do {
    rc = flock(fd_, LOCK_EX | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  if (rc == 0) {
    state_ = State::kHeld;
    return;
  }
  if (errno == EWOULDBLOCK) {
    state_ = State::kTaken;
  } else {
    reason_ = std::strerror(errno);
  }
  close(fd_);
  fd_ = -1;
}

OwnerLock::~OwnerLock() {
  if (fd_ >= 0) close(fd_);  // closing lets the lock go
}

}  // namespace tb
