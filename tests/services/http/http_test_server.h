// The loopback server the HTTP client tests talk to, with every route they use:
//   /text                 "hello"
//   /status/N             status N, body "error page N"
//   /sized/N              N bytes with a Content-Length
//   /chunked/N            N bytes in chunks, length not announced
//   /flood                64 MiB in chunks; counts what it managed to send
//   /image/WxH            a W x H PNG (see MakePng)
//   /not-image            an HTML page served as a picture would be
//   /redirect/N           N redirects, then "arrived"
//   /loop                 redirects to itself
//   /to?url=U             redirects to U
//   /gated                answers "late" once the gate opens
//   /drip                 headers, then one byte every 50 ms until the client leaves
//   /body?text=T          T as a 200 text reply
#pragma once

#include <atomic>
#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

#include "services/http/http_test_helpers.h"
#include "support/loopback_server.h"

namespace tb::test {

class HttpTestServer {
 public:
  static constexpr std::size_t kFloodBytes = 64u << 20;

  HttpTestServer();
  ~HttpTestServer();  // opens the gate and ends the drip, then stops

  std::string Url(std::string_view path) const { return server_.Url(path); }
  Gate& gate() { return gate_; }
  // The paths of the requests answered or under way, in the order they arrived.
  std::vector<std::string> paths() const;

  // Bytes /flood got out before the client hung up, and whether its reply has ended.
  std::size_t flood_sent() const { return flood_sent_; }
  bool flood_ended() const { return flood_ended_; }

 private:
  Gate gate_;
  mutable std::mutex paths_mutex_;
  std::vector<std::string> paths_;
  std::atomic<bool> stopping_{false};
  std::atomic<std::size_t> flood_sent_{0};
  std::atomic<bool> flood_ended_{false};
  LoopbackServer server_;  // last: stopped first, while the members above still exist
};

}  // namespace tb::test
