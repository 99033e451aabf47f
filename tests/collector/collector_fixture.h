// A collector for tests: in this process on a thread, or in a child process that a test can
// kill -9 and start again on the same port and store. Both listen on 127.0.0.1, on a port
// the system picks.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "collector/collector_server.h"
#include "collector/event_store.h"
#include "support/scoped_sigpipe.h"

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
  // First, so it outlives the server: a client that hangs up mid-reply must not end the run.
  ::tb::testing::ScopedSigpipeIgnored sigpipe_;
  CollectorServer server_;
  std::thread thread_;
  int port_ = -1;
};

// The real toybox-collector on an SQLite file (or on the store its arguments name:
// {"--clickhouse", URL}), in a process of its own that a test can kill -9 and start again.
// It is spawned, not forked from this process: a fork of a process whose other threads (an
// uploader's) may hold a lock at that moment, SQLite's allocator mutex among them, leaves the
// child waiting on it for ever.
class ForkedCollector {
 public:
  // `port` 0: any free port (port() says which).
  ForkedCollector(const std::string& db, int port)
      : ForkedCollector(std::vector<std::string>{"--db", db}, port) {}
  ForkedCollector(const std::vector<std::string>& store, int port) {
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("collector: pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    std::vector<std::string> args{TOYBOX_COLLECTOR_PROGRAM};
    args.insert(args.end(), store.begin(), store.end());
    args.insert(args.end(), {"--port", std::to_string(port), "--bind", "127.0.0.1"});
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const int spawned = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (spawned != 0) {
      close(out[0]);
      pid_ = -1;
      throw std::runtime_error(std::string("collector: cannot start ") + argv[0]);
    }
    out_ = out[0];
    // Its one line, "toybox-collector: listening on http://127.0.0.1:PORT (...)", says it
    // answers and on which port.
    const std::string line = ReadLine(std::chrono::seconds(10));
    const std::string marker = "listening on http://127.0.0.1:";
    const auto at = line.find(marker);
    if (at == std::string::npos) {
      Kill();
      throw std::runtime_error("collector did not start: \"" + line + "\"");
    }
    port_ = std::atoi(line.c_str() + at + marker.size());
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
  std::string ReadLine(std::chrono::milliseconds limit) {
    std::string line;
    const auto give_up = std::chrono::steady_clock::now() + limit;
    char c = 0;
    while (std::chrono::steady_clock::now() < give_up) {
      pollfd ready{out_, POLLIN, 0};
      if (poll(&ready, 1, 100) <= 0) continue;
      if (read(out_, &c, 1) != 1 || c == '\n') break;
      line += c;
    }
    return line;
  }

  pid_t pid_ = -1;
  int out_ = -1;  // the collector's standard output, kept open so its writes never fail
  int port_ = -1;
};

}  // namespace toybox::collector::test
