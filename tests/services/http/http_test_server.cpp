/*
 * Registers the routes of a loopback server in the constructor and then starts it. The handlers
 * run on the server's threads while the test reads what they record, so the paths are guarded by a
 * mutex and the flood and stop flags are atomic. Two routes can hold a thread for long, one
 * waiting at the gate and one dripping bytes, and the destructor releases both before it stops the
 * server.
 */
#include "services/http/http_test_server.h"

#include <string>
#include <thread>

namespace tb::test {
namespace {

// The route patterns admit digits only, so std::stoul always has something to parse, but it throws
// if the number is too large.
std::size_t Number(const httplib::Request& request, int group = 1) {
  return static_cast<std::size_t>(std::stoul(request.matches[group].str()));
}

}  // namespace

HttpTestServer::HttpTestServer() {
  auto& http = server_.http();
  // Runs before routing, so paths_ also gets each redirect hop and addresses without a route.
  // Returning Unhandled lets the request go on to its handler.
  http.set_pre_routing_handler([this](const httplib::Request& request, httplib::Response&) {
    std::lock_guard lock(paths_mutex_);
    paths_.push_back(request.path);
    return httplib::Server::HandlerResponse::Unhandled;
  });
  http.Get("/body", [](const httplib::Request& request, httplib::Response& reply) {
    reply.set_content(request.get_param_value("text"), "text/plain");
  });
  http.Get("/text", [](const httplib::Request&, httplib::Response& reply) {
    reply.set_content("hello", "text/plain");
  });
  http.Get(R"(/status/(\d+))", [](const httplib::Request& request, httplib::Response& reply) {
    reply.status = static_cast<int>(Number(request));
    reply.set_content("error page " + request.matches[1].str(), "text/html");
  });
  http.Get(R"(/sized/(\d+))", [](const httplib::Request& request, httplib::Response& reply) {
    reply.set_content(std::string(Number(request), 'x'), "text/plain");
  });
  http.Get(R"(/chunked/(\d+))", [](const httplib::Request& request, httplib::Response& reply) {
    const std::size_t total = Number(request);
    reply.set_chunked_content_provider(
        "text/plain", [total](std::size_t offset, httplib::DataSink& sink) {
          // `offset` is the number of bytes sent so far. For 65537 bytes that makes sixteen pieces
          // of 4096 and a last one of a single byte; a total of 0 writes nothing and finishes at
          // once.
          const std::string piece(std::min<std::size_t>(4096, total - offset), 'x');
          if (!piece.empty() && !sink.write(piece.data(), piece.size())) return false;
          if (offset + piece.size() == total) sink.done();
          return true;
        });
  });
  http.Get("/flood", [this](const httplib::Request&, httplib::Response& reply) {
    reply.set_chunked_content_provider(
        "text/plain",
        [this](std::size_t offset, httplib::DataSink& sink) {
          static const std::string piece(64 * 1024, 'x');
          // A failed write means the client has gone; returning false ends the reply before the
          // piece is counted.
          if (!sink.write(piece.data(), piece.size())) return false;
          flood_sent_ += piece.size();
          // Pieces of 64 KiB reach 64 MiB after 1024 writes.
          if (offset + piece.size() >= kFloodBytes) sink.done();
          return true;
        },
        [this](bool) { flood_ended_ = true; });
  });
  http.Get(R"(/image/(\d+)x(\d+))", [](const httplib::Request& request, httplib::Response& reply) {
    reply.set_content(
        MakePng(static_cast<int>(Number(request, 1)), static_cast<int>(Number(request, 2))),
        "image/png");
  });
  // A picture bomb: a few bytes whose header claims width x height pixels.
  http.Get(R"(/claims/(\d+)x(\d+))", [](const httplib::Request& request, httplib::Response& reply) {
    reply.set_content(
        PngClaiming(static_cast<int>(Number(request, 1)), static_cast<int>(Number(request, 2))),
        "image/png");
  });
  http.Get("/not-image", [](const httplib::Request&, httplib::Response& reply) {
    // Labelled image/png with status 200, so only decoding can reveal that it is no picture.
    reply.set_content("<html><body>Not found, but 200 anyway</body></html>", "image/png");
  });
  // Counts down through its own address: /redirect/2 leads to 1, then to 0, which answers.
  http.Get(R"(/redirect/(\d+))", [](const httplib::Request& request, httplib::Response& reply) {
    const std::size_t left = Number(request);
    if (left == 0) {
      reply.set_content("arrived", "text/plain");
    } else {
      reply.set_redirect("/redirect/" + std::to_string(left - 1));
    }
  });
  http.Get("/loop",
           [](const httplib::Request&, httplib::Response& reply) { reply.set_redirect("/loop"); });
  http.Get("/to", [](const httplib::Request& request, httplib::Response& reply) {
    reply.set_redirect(request.get_param_value("url"));
  });
  http.Get("/gated", [this](const httplib::Request&, httplib::Response& reply) {
    // The result is ignored: should nobody open the gate, the wait ends after its default 30
    // seconds and the reply goes out anyway.
    gate_.Wait();
    reply.set_content("late", "text/plain");
  });
  http.Get("/drip", [this](const httplib::Request&, httplib::Response& reply) {
    reply.set_chunked_content_provider("text/plain", [this](std::size_t, httplib::DataSink& sink) {
      // There is no sink.done() here, so the reply ends only when the client leaves or the
      // destructor sets stopping_.
      if (stopping_ || !sink.write("x", 1)) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      return true;
    });
  });
  // Starts only after every route is in place, so no request can arrive before its handler exists.
  server_.Start();
}

std::vector<std::string> HttpTestServer::paths() const {
  // Returns a copy made under the lock, because server threads may append while the caller reads.
  std::lock_guard lock(paths_mutex_);
  return paths_;
}

HttpTestServer::~HttpTestServer() {
  // Both releases come before Stop, so that a handler held at the gate or in the drip can return
  // while the server shuts down.
  stopping_ = true;
  gate_.Open();
  server_.Stop();
}

}  // namespace tb::test
