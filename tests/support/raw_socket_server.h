// A TCP server on 127.0.0.1 for tests that need to misbehave below HTTP: reset a
// connection halfway through a reply, or show that no connection was ever made.
//
// Connections are served one at a time on the server's thread by the handler, which gets
// the connected socket; the server closes it when the handler returns.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <string_view>
#include <thread>

namespace tb::test {

class RawSocketServer {
 public:
  using Handler = std::function<void(int socket)>;

  explicit RawSocketServer(Handler handler);
  ~RawSocketServer();

  RawSocketServer(const RawSocketServer&) = delete;
  RawSocketServer& operator=(const RawSocketServer&) = delete;

  int port() const { return port_; }
  // "SCHEME://127.0.0.1:PORT" followed by `path`.
  std::string Url(std::string_view path, std::string_view scheme = "http") const;
  // Connections accepted so far.
  int connections() const { return connections_.load(); }

  // Reads up to the blank line that ends a request's head (or until the peer stops).
  static std::string ReadRequestHead(int socket);
  static void SendAll(int socket, std::string_view bytes);
  // Makes the coming close send a reset instead of an orderly end.
  static void ResetOnClose(int socket);

 private:
  void Serve();

  Handler handler_;
  int listener_ = -1;
  int port_ = -1;
  std::atomic<bool> stopping_{false};
  std::atomic<int> connections_{0};
  std::thread thread_;
};

}  // namespace tb::test
