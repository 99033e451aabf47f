// The HTTP client the game fetches remote pictures and texts with.
//
// Requests are GETs that complete later. The client never blocks and never calls back from
// another thread: the main loop calls Poll() once per frame, Poll() moves transfers along and
// calls the completion callbacks of finished requests, from inside Poll() only. A request
// sent from inside a callback completes in a later Poll(), never in the one that is running.
//
// Every request completes exactly once with an outcome, unless it is cancelled first:
//   "done"           a 2xx reply (for images: one that decoded within the limits)
//   "404", "500"...  any other final HTTP status, as text; the body is kept for text requests
//                    so callers that use error pages (or ignore statuses) can
//   "network error"  no usable reply: refused or reset connection, timeout, too many or
//                    forbidden redirects, a body over its limit, a picture that does not
//                    decode or is too large, an address that is not http or https
// The client does not decide what counts as failure beyond that; callers do.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tb {

using RequestId = std::uint64_t;

enum class HttpRequestKind { kText, kImage };

inline constexpr std::string_view kHttpDone = "done";
inline constexpr std::string_view kHttpNetworkError = "network error";

// A decoded picture: rows top first, 4 bytes per pixel (R, G, B, A).
struct HttpImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;  // width * height * 4 bytes
};

struct HttpResult {
  std::string outcome;  // "done", "network error", or the HTTP status as text ("404")
  long status = 0;      // final HTTP status; 0 when no reply header arrived
  std::string body;     // text requests: the reply body; empty after a network error
  HttpImage image;      // image requests with outcome "done": the decoded picture
  std::string error;    // why a network error happened, for logs; empty otherwise

  bool NetworkError() const { return outcome == kHttpNetworkError; }
  bool Done() const { return outcome == kHttpDone; }
};

// "done" for 2xx statuses, otherwise the status as text.
std::string OutcomeForStatus(long status);

// A result with outcome "network error" and the given reason.
HttpResult NetworkErrorResult(std::string error);

// What a single request may cost. The defaults suit small promotional pictures and texts.
struct HttpLimits {
  long connect_timeout_ms = 10'000;               // milliseconds to establish the connection
  long request_timeout_ms = 30'000;               // milliseconds for the whole request
  std::size_t max_text_bytes = 64 * 1024;         // bytes of a text reply body
  std::size_t max_image_bytes = 8 * 1024 * 1024;  // bytes of an image reply body (encoded)
  // A tile picture is 256 x 256; these leave room for sharper or wider art while keeping a
  // decoded picture to 4 MB, and are checked from the header before anything is decoded.
  int max_image_width = 2048;                  // pixels of a decoded picture, across
  int max_image_height = 2048;                 // pixels of a decoded picture, down
  std::size_t max_image_pixels = 1024 * 1024;  // width x height of a decoded picture
  long max_redirects = 3;                      // redirects followed; one more is an error
  long low_speed_bytes_per_second = 256;       // bytes per second below which a transfer...
  long low_speed_seconds = 10;                 // ...is dropped after this many seconds
};

class HttpClient {
 public:
  using Callback = std::function<void(HttpResult)>;
  // Observer of every finished request (not cancelled ones), called just before its
  // callback with the address as requested and the outcome: the source of "http" trace lines.
  using TraceHook = std::function<void(std::string_view address, std::string_view outcome)>;

  virtual ~HttpClient() = default;

  // GET `url` and keep the body as text.
  virtual RequestId GetText(std::string url, Callback done) = 0;
  // GET `url` and decode the body as a picture (PNG, JPEG, ...) into RGBA pixels.
  virtual RequestId GetImage(std::string url, Callback done) = 0;
  // Called once per frame: advances transfers without waiting and calls the callbacks of
  // the requests that finished. Do not destroy the client from inside a callback.
  virtual void Poll() = 0;
  // Drops the request and everything it holds; its callback is never called. Unknown or
  // finished ids are ignored.
  virtual void Cancel(RequestId id) = 0;
  // Requests sent whose callback has not been called yet and that were not cancelled.
  virtual std::size_t InFlight() const = 0;
  // Start-up is over: a client may now get ready for its first request off the main thread
  // (the desktop client loads libcurl). Requests work without it.
  virtual void Prepare() {}

  void SetTraceHook(TraceHook hook) { trace_hook_ = std::move(hook); }

 protected:
  void Trace(std::string_view address, std::string_view outcome) const {
    if (trace_hook_) trace_hook_(address, outcome);
  }

 private:
  TraceHook trace_hook_;
};

}  // namespace tb
