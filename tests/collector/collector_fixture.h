// A collector for tests: in this process on a thread, or in a child process that a test can
// kill -9 and start again on the same port and store. Both listen on 127.0.0.1, on a port
// the system picks.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "collector/collector_server.h"
#include "collector/event_store.h"

namespace toybox::collector::test {

inline void WaitRunning(CollectorServer& server) {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!server.running()) {
    if (std::chrono::steady_clock::now() > give_up) throw std::runtime_error("collector: not up");
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

class InProcessCollector {
 public:
  InProcessCollector(std::unique_ptr<EventStore> store, ServerConfig config = {})
      : server_(std::move(store), std::move(config)) {
    ::signal(SIGPIPE, SIG_IGN);
    port_ = server_.Bind("127.0.0.1", 0);
    if (port_ < 0) throw std::runtime_error("collector: cannot bind");
    thread_ = std::thread([this] { server_.Listen(); });
    WaitRunning(server_);
  }
  ~InProcessCollector() {
    server_.Stop();
    thread_.join();
  }
  int port() const { return port_; }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }

 private:
  CollectorServer server_;
  std::thread thread_;
  int port_ = -1;
};

// The toybox-collector program on an SQLite file, in a child process. The child execs the
// program straight after fork: this test process has threads of its own (the uploader's,
// the in-process servers'), and a forked copy that went on running its code could wait
// forever on a lock one of them held at the fork.
class ForkedCollector {
 public:
  // `port` 0: any free port (port() says which).
  ForkedCollector(const std::string& db, int port) {
    // Everything the child needs is made before the fork: after it, only exec.
    const std::string program = TOYBOX_COLLECTOR_PROGRAM;
    std::vector<std::string> args = {program, "--db", db, "--port", std::to_string(port)};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int fds[2];
    if (pipe(fds) != 0) throw std::runtime_error("pipe");
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork");
    if (pid_ == 0) {
      close(fds[0]);
      if (dup2(fds[1], STDOUT_FILENO) < 0) _exit(126);
      close(fds[1]);
      execv(argv[0], argv.data());
      _exit(127);
    }
    close(fds[1]);
    // "toybox-collector: listening on http://127.0.0.1:PORT (...)" once it answers.
    std::string said;
    char buffer[256];
    while (said.find('\n') == std::string::npos) {
      const ssize_t n = read(fds[0], buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      said.append(buffer, static_cast<std::size_t>(n));
    }
    close(fds[0]);  // it writes nothing more
    const std::string mark = "listening on http://127.0.0.1:";
    const auto at = said.find(mark);
    if (at != std::string::npos) port_ = std::atoi(said.c_str() + at + mark.size());
    if (port_ <= 0) {
      Kill();
      throw std::runtime_error("the collector did not start: " + program + " said \"" + said +
                               "\"");
    }
  }
  ~ForkedCollector() { Kill(); }
  void Kill() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
  }
  int port() const { return port_; }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }

 private:
  pid_t pid_ = -1;
  int port_ = -1;
};

}  // namespace toybox::collector::test
