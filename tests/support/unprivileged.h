// Runs a piece of a test in a child process as a user without privileges, the way setpriv
// would: root (tests and CI run as root) writes through file modes, so a read-only file or
// folder is only read-only to somebody else. Run as another user already, the child keeps
// its user and the file modes do the work.
#pragma once

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <functional>
#include <string>

namespace tb::testutil {

// The user and group the child becomes when run as root ("nobody" on Debian).
inline constexpr uid_t kUnprivilegedUid = 65534;
inline constexpr gid_t kUnprivilegedGid = 65534;

inline bool RunningAsRoot() {
  return geteuid() == 0;
}

struct ChildRun {
  bool ok = false;     // the child ran `body` to its end and exited 0
  std::string output;  // what `body` answered, or why the child failed
};

// Forks; the child drops to the unprivileged user (when root), runs `body` and hands its
// answer back through a pipe. Nothing the child does reaches the parent's memory, so the
// body reports what it saw in its answer and the parent makes the checks. A body that cannot
// do its work throws: the child fails with the exception's text as its output (it never
// goes on into the rest of the test program).
inline ChildRun RunUnprivileged(const std::function<std::string()>& body) {
  int fds[2];
  if (pipe(fds) != 0) return {false, "pipe failed"};
  const pid_t pid = fork();
  if (pid < 0) return {false, "fork failed"};
  if (pid == 0) {
    close(fds[0]);
    std::string answer;
    int code = 0;
    if (RunningAsRoot() && (setgroups(0, nullptr) != 0 || setgid(kUnprivilegedGid) != 0 ||
                            setuid(kUnprivilegedUid) != 0)) {
      answer = "cannot drop privileges";
      code = 3;
    } else {
      try {
        answer = body();
      } catch (const std::exception& e) {
        answer = std::string("the child failed: ") + e.what();
        code = 4;
      } catch (...) {
        answer = "the child failed: an exception that is not a std::exception";
        code = 4;
      }
    }
    for (std::size_t sent = 0; sent < answer.size();) {
      const ssize_t n = write(fds[1], answer.data() + sent, answer.size() - sent);
      if (n <= 0) break;
      sent += static_cast<std::size_t>(n);
    }
    close(fds[1]);
    _exit(code);  // no destructors or exit handlers of the parent's copy
  }
  close(fds[1]);
  ChildRun run;
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(fds[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    run.output.append(buffer, static_cast<std::size_t>(n));
  }
  close(fds[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  if (!run.ok && run.output.empty()) run.output = "the child did not finish";
  return run;
}

// Empty when the unprivileged user can reach `path` (every folder above it searchable, the
// path itself readable), else why not: a checkout or a TMPDIR in a private folder (mode
// 0700, as mktemp -d makes and as root's home is) is out of its reach. A test that needs
// the user to read something copies it where the user can, or skips with this reason.
inline std::string UnprivilegedCannotReach(const std::string& path) {
  const ChildRun run = RunUnprivileged([&path] {
    return access(path.c_str(), R_OK) == 0 ? std::string() : std::string(std::strerror(errno));
  });
  if (!run.ok) return "cannot check " + path + " as the unprivileged user: " + run.output;
  if (run.output.empty()) return "";
  return "the unprivileged user (uid " + std::to_string(kUnprivilegedUid) + ") cannot read " +
         path + " (" + run.output + ")";
}

}  // namespace tb::testutil
