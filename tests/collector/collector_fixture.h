// A collector for tests: in this process on a thread, or in a child process that a test can
// kill -9 and start again on the same port and store. Both listen on 127.0.0.1, on a port
// the system picks.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <vector>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include "collector/collector_server.h"
#include "collector/event_store.h"

namespace toybox::collector::test {

// The wall clock, seconds since 1970.
inline double WallNow() {
  using namespace std::chrono;
  return duration<double>(system_clock::now().time_since_epoch()).count();
}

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

// The toybox-collector program in a process of its own, on an SQLite file or on the store
// its arguments name ({"--clickhouse", URL}), which a test can kill -9 and start again on the
// same port and store.
class ForkedCollector {
 public:
  // `port` 0: any free port (port() says which).
  ForkedCollector(const std::string& db, int port)
      : ForkedCollector(std::vector<std::string>{"--db", db}, port) {}
  ForkedCollector(std::vector<std::string> args, int port) {
    args.insert(args.begin(), TOYBOX_COLLECTOR_PROGRAM);
    args.push_back("--port");
    args.push_back(std::to_string(port));
    int fds[2];
    if (pipe(fds) != 0) throw std::runtime_error("pipe");
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork");
    if (pid_ == 0) {
      dup2(fds[1], 1);
      close(fds[0]);
      close(fds[1]);
      std::vector<char*> argv;
      for (std::string& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      _exit(127);
    }
    close(fds[1]);
    out_ = fds[0];
    // "toybox-collector: listening on http://127.0.0.1:PORT (...)" once it answers.
    std::string line;
    char c;
    while (line.find('\n') == std::string::npos && read(out_, &c, 1) == 1) line += c;
    const auto at = line.find("127.0.0.1:");
    if (at == std::string::npos) {
      Kill();
      throw std::runtime_error("collector did not start: " + line);
    }
    port_ = std::stoi(line.substr(at + 10));
  }
  ~ForkedCollector() { Kill(); }
  void Kill() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      int status = 0;
      waitpid(pid_, &status, 0);
      pid_ = -1;
    }
    if (out_ >= 0) close(out_);
    out_ = -1;
  }
  int port() const { return port_; }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  int port_ = -1;
};

}  // namespace toybox::collector::test
