// How the uploader posts a batch: one blocking POST at a time, from the uploader's thread.
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <string>

namespace tb::analytics {

struct PostResult {
  long status = 0;    // the HTTP status; 0 when no answer came (refused, reset, timed out)
  std::string error;  // why no answer came, for the log
};

class UploadTransport {
 public:
  using Deadline = std::chrono::steady_clock::time_point;
  virtual ~UploadTransport() = default;
  // POSTs `gzip_body` (Content-Encoding: gzip, a JSON batch) to `url`, with `app_key` in
  // X-App-Key when it is not empty. Gives up at `deadline`, or as soon as `cancel` is set.
  virtual PostResult Post(const std::string& url, const std::string& gzip_body,
                          const std::string& app_key, Deadline deadline,
                          const std::atomic<bool>& cancel) = 0;
};

// libcurl's easy interface (the desktop). Null when libcurl cannot be loaded, with why.
std::unique_ptr<UploadTransport> CurlUploadTransport(std::string* error);

}  // namespace tb::analytics
