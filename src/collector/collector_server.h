// The collector's HTTP side (cpp-httplib):
//   POST /v1/events   a gzip or plain JSON batch (upload_record.h); X-App-Key when keys are
//                     set. 200 {"accepted": N, "duplicates": M}; 400, 413 or 422 {"error":
//                     why} for a bad batch (nothing of it kept), 401 for a missing or
//                     unknown key, 503 when the store fails (try again later).
//   OPTIONS /v1/events  the browser's preflight: allowed for the configured origins only.
//   GET /v1/health    {"store": "sqlite"|"clickhouse", "events": events stored, "batches",
//                     "records", "duplicates", "refused": since this process started}
// Responses to an allowed origin carry Access-Control-Allow-Origin for it.
#pragma once

#include <httplib.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "collector/batch.h"
#include "collector/event_store.h"

namespace toybox::collector {

struct ServerConfig {
  std::vector<std::string> app_keys;  // empty: batches need no key (loopback development)
  std::vector<std::string> origins;   // browser origins allowed to post ("*": any)
  std::size_t max_compressed_bytes = 1024 * 1024;
  // Requests served at once: cpp-httplib gives each connection a thread of the pool while it
  // is open, so the pool bounds the players posting at the same moment.
  int threads = 256;
  BatchLimits limits;
};

class CollectorServer {
 public:
  CollectorServer(std::unique_ptr<EventStore> store, ServerConfig config);
  // Binds `host`:`port` (0: a free port); the port bound, or -1.
  int Bind(const std::string& host, int port);
  // Serves until Stop (from another thread or a signal handler's helper).
  void Listen();
  void Stop();
  bool running() const { return server_.is_running(); }

 private:
  void Events(const httplib::Request& request, httplib::Response& response,
              const httplib::ContentReader& reader);
  void AllowOrigin(const httplib::Request& request, httplib::Response& response) const;
  bool OriginAllowed(const std::string& origin) const;
  bool KeyAccepted(const httplib::Request& request) const;

  std::unique_ptr<EventStore> store_;
  ServerConfig config_;
  httplib::Server server_;
  int listen_socket_ = -1;
  std::atomic<std::int64_t> batches_{0};
  std::atomic<std::int64_t> records_{0};
  std::atomic<std::int64_t> duplicates_{0};
  std::atomic<std::int64_t> refused_{0};
};

}  // namespace toybox::collector
