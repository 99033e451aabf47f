/*
 * One background thread polls the listener, accepts a connection and runs the handler inline,
 * until the destructor raises stopping_. A handler that blocks therefore holds up both later
 * connections and the destructor's join.
 */
#include "support/raw_socket_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace tb::test {

RawSocketServer::RawSocketServer(Handler handler) : handler_(std::move(handler)) {
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener_ < 0) throw std::runtime_error("raw server: no socket");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system choose; getsockname then writes the chosen port back into address.
  address.sin_port = 0;
  socklen_t length = sizeof address;
  if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
      ::listen(listener_, 16) != 0 ||
      ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    ::close(listener_);
    throw std::runtime_error("raw server: cannot listen on 127.0.0.1");
  }
  port_ = ntohs(address.sin_port);
  // Listening already: connections queue until the thread accepts them.
  thread_ = std::thread([this] { Serve(); });
}

RawSocketServer::~RawSocketServer() {
  stopping_ = true;
  // Joined before the listener closes, so Serve() never polls a closed descriptor.
  thread_.join();
  ::close(listener_);
}

std::string RawSocketServer::Url(std::string_view path, std::string_view scheme) const {
  return std::string(scheme) + "://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

void RawSocketServer::Serve() {
  while (!stopping_) {
    pollfd waiting{listener_, POLLIN, 0};
    // The 10 ms timeout bounds how long an idle loop takes to notice stopping_.
    if (::poll(&waiting, 1, 10) <= 0) continue;
    const int socket = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (socket < 0) continue;
    ++connections_;
    handler_(socket);
    ::close(socket);
  }
}

// Searches the whole head each time, so a blank line split across two reads is still found. The
// result may carry body bytes after it, or be incomplete if the peer stops early.
std::string RawSocketServer::ReadRequestHead(int socket) {
  std::string head;
  char buffer[1024];
  while (head.find("\r\n\r\n") == std::string::npos) {
    const ssize_t got = ::recv(socket, buffer, sizeof buffer, 0);
    if (got <= 0) break;
    head.append(buffer, static_cast<std::size_t>(got));
  }
  return head;
}

// Loops because send may take only part of the bytes. MSG_NOSIGNAL turns a vanished peer into an
// error, which ends the sending silently, instead of SIGPIPE.
void RawSocketServer::SendAll(int socket, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t sent = ::send(socket, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
}

void RawSocketServer::ResetOnClose(int socket) {
  linger abort_on_close{1, 0};
  ::setsockopt(socket, SOL_SOCKET, SO_LINGER, &abort_on_close, sizeof abort_on_close);
}

}  // namespace tb::test
