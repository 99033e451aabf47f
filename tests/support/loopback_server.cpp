#include "support/loopback_server.h"

#include <chrono>
#include <stdexcept>

namespace tb::test {

LoopbackServer::LoopbackServer() {
  // Idle keep-alive connections hold a server thread; a short wait lets Stop() end quickly.
  server_.set_keep_alive_timeout(1);
}

LoopbackServer::~LoopbackServer() {
  Stop();
}

void LoopbackServer::Start() {
  port_ = server_.bind_to_any_port("127.0.0.1");
  if (port_ < 0) throw std::runtime_error("loopback server: cannot bind to 127.0.0.1");
  thread_ = std::thread([this] { server_.listen_after_bind(); });

  httplib::Client probe("127.0.0.1", port_);
  probe.set_connection_timeout(std::chrono::milliseconds(200));
  probe.set_read_timeout(std::chrono::seconds(1));
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (std::chrono::steady_clock::now() < give_up) {
    // Any reply, even a 404, shows that the server answers.
    if (server_.is_running() && probe.Get("/__loopback_probe")) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  Stop();
  throw std::runtime_error("loopback server: does not answer");
}

void LoopbackServer::Stop() {
  if (!thread_.joinable()) return;
  // stop() before the listening loop began would be lost; give it time to begin first.
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!server_.is_running() && std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  server_.stop();
  thread_.join();
}

std::string LoopbackServer::Url(std::string_view path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

}  // namespace tb::test
