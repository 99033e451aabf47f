// A collector for tests: in this process on a thread, or in a child process that a test can
// kill -9 and start again on the same port and store. Both listen on 127.0.0.1, on a port
// the system picks.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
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

// A collector in a child process: on an SQLite file, or on the store `open` makes there.
class ForkedCollector {
 public:
  using OpenStore = std::function<std::unique_ptr<EventStore>(std::string* error)>;
  // `port` 0: any free port (port() says which).
  ForkedCollector(const std::string& db, int port)
      : ForkedCollector([db](std::string* error) { return OpenSqliteStore(db, error); }, port) {}
  ForkedCollector(const OpenStore& open, int port) {
    int fds[2];
    if (pipe(fds) != 0) throw std::runtime_error("pipe");
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork");
    if (pid_ == 0) {
      close(fds[0]);
      std::string error;
      auto store = open(&error);
      if (!store) _exit(3);
      CollectorServer server(std::move(store), {});
      int bound = server.Bind("127.0.0.1", port);
      std::thread listener([&] { server.Listen(); });
      WaitRunning(server);
      if (write(fds[1], &bound, sizeof bound) != sizeof bound) _exit(4);
      listener.join();
      _exit(0);
    }
    close(fds[1]);
    int bound = -1;
    const bool got = read(fds[0], &bound, sizeof bound) == sizeof bound;
    close(fds[0]);
    if (!got || bound < 0) {
      Kill();
      throw std::runtime_error("collector child did not start");
    }
    port_ = bound;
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
