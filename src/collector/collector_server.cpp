#include "collector/collector_server.h"

#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <nlohmann/json.hpp>

#include "services/analytics/upload_record.h"

namespace toybox::collector {
namespace {

double Now() {
  using namespace std::chrono;
  return duration<double>(system_clock::now().time_since_epoch()).count();
}

void Reply(httplib::Response& response, int status, const nlohmann::json& body) {
  response.status = status;
  response.set_content(body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace),
                       "application/json");
}

// Compares in time that does not depend on where the texts first differ.
bool SameKey(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

}  // namespace

CollectorServer::CollectorServer(std::unique_ptr<EventStore> store, ServerConfig config)
    : store_(std::move(store)), config_(std::move(config)) {
  // The compressed body's bound; the decompressed one is counted as it arrives (Events).
  server_.set_payload_max_length(config_.max_compressed_bytes);
  // A connection holds one of the pool's threads while it idles between requests: players
  // post every few seconds, so one kept longer than a second serves nobody and keeps
  // another player waiting.
  server_.set_keep_alive_timeout(1);
  // The listening socket, to widen its queue once bound (Bind). Only SO_REUSEADDR: a
  // collector restarted at once gets its port back, and two never share one unawares.
  server_.set_socket_options([this](socket_t socket) {
    int yes = 1;
    setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    listen_socket_ = socket;
  });
  const int threads = std::max(2, config_.threads);
  server_.new_task_queue = [threads] {
    return new httplib::ThreadPool(static_cast<std::size_t>(threads));
  };
  server_.set_read_timeout(10);
  const std::string path(tb::analytics::kEventsPath);
  server_.Post(path,
               [this](const httplib::Request& request, httplib::Response& response,
                      const httplib::ContentReader& reader) { Events(request, response, reader); });
  server_.Options(path, [this](const httplib::Request& request, httplib::Response& response) {
    const std::string origin = request.get_header_value("Origin");
    if (!OriginAllowed(origin)) {
      Reply(response, 403, {{"error", "origin not allowed"}});
      return;
    }
    AllowOrigin(request, response);
    response.set_header("Access-Control-Allow-Methods", "POST");
    response.set_header("Access-Control-Allow-Headers",
                        "Content-Type, Content-Encoding, X-App-Key");
    response.set_header("Access-Control-Max-Age", "86400");
    response.status = 204;
  });
  server_.Get("/v1/health", [this](const httplib::Request& request, httplib::Response& response) {
    AllowOrigin(request, response);
    std::string error;
    const auto events = store_->CountEvents(&error);
    if (!events) {
      Reply(response, 503, {{"store", store_->kind()}, {"error", error}});
      return;
    }
    Reply(response, 200,
          {{"store", store_->kind()},
           {"events", *events},
           {"batches", batches_.load()},
           {"records", records_.load()},
           {"duplicates", duplicates_.load()},
           {"refused", refused_.load()}});
  });
}

bool CollectorServer::OriginAllowed(const std::string& origin) const {
  if (origin.empty()) return false;
  for (const std::string& o : config_.origins) {
    if (o == "*" || o == origin) return true;
  }
  return false;
}

void CollectorServer::AllowOrigin(const httplib::Request& request,
                                  httplib::Response& response) const {
  const std::string origin = request.get_header_value("Origin");
  if (!OriginAllowed(origin)) return;
  response.set_header("Access-Control-Allow-Origin", origin);
  response.set_header("Vary", "Origin");
}

bool CollectorServer::KeyAccepted(const httplib::Request& request) const {
  if (config_.app_keys.empty()) return true;
  const std::string key = request.get_header_value("X-App-Key");
  bool found = false;
  for (const std::string& k : config_.app_keys) found |= SameKey(k, key);
  return found;
}

void CollectorServer::Events(const httplib::Request& request, httplib::Response& response,
                             const httplib::ContentReader& reader) {
  AllowOrigin(request, response);
  // The body arrives decompressed (cpp-httplib inflates gzip); a small body that inflates
  // past the limit is stopped there rather than held whole.
  std::string body;
  bool too_large = false;
  reader([&](const char* data, std::size_t length) {
    if (body.size() + length > config_.limits.max_body_bytes) {
      too_large = true;
      return false;
    }
    body.append(data, length);
    return true;
  });
  const auto refuse = [&](int status, const std::string& why) {
    ++refused_;
    Reply(response, status, {{"error", why}});
  };
  if (!KeyAccepted(request)) return refuse(401, "missing or unknown app key");
  if (too_large) return refuse(413, "the batch is too large");
  auto parsed = ParseBatch(body, Now(), config_.limits);
  if (auto* refusal = std::get_if<Refusal>(&parsed))
    return refuse(refusal->status, refusal->reason);
  const Batch& batch = std::get<Batch>(parsed);
  std::string error;
  const auto stored = store_->Insert(batch, Now(), &error);
  if (!stored) {
    Reply(response, 503, {{"error", "the store failed: " + error}});
    return;
  }
  ++batches_;
  records_ += stored->accepted;
  duplicates_ += stored->duplicates;
  Reply(response, 200, {{"accepted", stored->accepted}, {"duplicates", stored->duplicates}});
}

int CollectorServer::Bind(const std::string& host, int port) {
  const int bound =
      port == 0 ? server_.bind_to_any_port(host) : (server_.bind_to_port(host, port) ? port : -1);
  // cpp-httplib listens with a queue of 5 connections: players connecting at the same
  // moment beyond that have their first packet dropped and try again a second later (the
  // load benchmark's p99 showed it). Listening again on the bound socket widens the queue.
  if (bound >= 0 && listen_socket_ >= 0) ::listen(listen_socket_, SOMAXCONN);
  return bound;
}

void CollectorServer::Listen() {
  server_.listen_after_bind();
}

void CollectorServer::Stop() {
  server_.stop();
}

}  // namespace toybox::collector
