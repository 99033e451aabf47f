// An HTTP server on 127.0.0.1 for tests, on a port the system picks.
//
// Add routes through http() before Start(). Start() returns once the server answers, so a
// test can send its first request at once. Handlers run on the server's own threads: a
// handler that blocks must be released before the server stops.
#pragma once

#include <httplib.h>

#include <string>
#include <string_view>
#include <thread>

#include "support/scoped_sigpipe.h"

namespace tb::test {

class LoopbackServer {
 public:
  LoopbackServer();
  ~LoopbackServer();

  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  httplib::Server& http() { return server_; }

  // Binds to a free port and serves until Stop(). Throws std::runtime_error when the server
  // cannot bind or does not answer within a few seconds.
  void Start();
  void Stop();

  int port() const { return port_; }
  // "http://127.0.0.1:PORT" followed by `path` (which starts with '/').
  std::string Url(std::string_view path) const;

 private:
  // Declared first, so the signal is ignored before the server exists and put back after it
  // is gone: a client that hangs up mid-reply must not end the test run.
  testing::ScopedSigpipeIgnored sigpipe_;
  httplib::Server server_;
  std::thread thread_;
  int port_ = -1;
};

}  // namespace tb::test
