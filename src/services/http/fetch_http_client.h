// The browser build's HTTP client: Emscripten's fetch (the browser's own), with the rules of
// the desktop client (http_client.h): only http and https addresses, the whole-request
// timeout, the body caps (a transfer stops as soon as it goes over), pictures decoded within
// the size limits (by the browser's own decoder, off the page's thread, after the same checks
// as the desktop's), and every callback called from Poll() only, in the order the requests
// finished. The browser follows redirects itself, within the same schemes, up to its own
// limit; it also applies its cross-origin rules, so a reply another origin serves without
// CORS headers arrives as a network error.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>

#include "services/http/http_client.h"

struct emscripten_fetch_t;

namespace tb {

class FetchHttpClient final : public HttpClient {
 public:
  explicit FetchHttpClient(HttpLimits limits = {});
  ~FetchHttpClient() override;
  FetchHttpClient(const FetchHttpClient&) = delete;
  FetchHttpClient& operator=(const FetchHttpClient&) = delete;

  RequestId GetText(std::string url, Callback done) override;
  RequestId GetImage(std::string url, Callback done) override;
  void Poll() override;
  void Cancel(RequestId id) override;
  std::size_t InFlight() const override;

  // The browser's decoder has the picture of request `id` ready (null `pixels`: it failed).
  void Decoded(RequestId id, std::uint8_t* pixels, int width, int height);

  // Null (the default): always reachable.
  void SetReachable(std::function<bool()> reachable) { reachable_ = std::move(reachable); }

 private:
  struct Transfer {
    RequestId id = 0;
    HttpRequestKind kind = HttpRequestKind::kText;
    std::string url;
    Callback done;
    emscripten_fetch_t* fetch = nullptr;  // null once the browser is done with it
    bool finished = false;
    long status = 0;  // the reply's, while its picture is being decoded
    HttpResult result;
  };

  RequestId Start(HttpRequestKind kind, std::string url, Callback done);
  Transfer* Find(emscripten_fetch_t* fetch);
  void Finish(Transfer& t, HttpResult result);
  void Settle(emscripten_fetch_t* fetch, bool success);
  static void OnSuccess(emscripten_fetch_t* fetch);
  static void OnError(emscripten_fetch_t* fetch);
  static void OnProgress(emscripten_fetch_t* fetch);
  bool Reachable() const { return !reachable_ || reachable_(); }

  HttpLimits limits_;
  RequestId next_id_ = 1;
  std::unordered_map<RequestId, std::unique_ptr<Transfer>> transfers_;
  std::deque<RequestId> finished_;  // in the order they finished
  std::function<bool()> reachable_;
};

}  // namespace tb
