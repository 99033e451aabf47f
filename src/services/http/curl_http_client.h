// The real HTTP client: libcurl's multi interface, driven from Poll() on the main thread.
// libcurl itself is loaded with the first request, or beforehand on a helper thread once
// Prepare() is called (curl_library.h).
//
// Poll() runs curl_multi_perform, which reads and writes whatever the sockets allow and
// returns at once; nothing here waits on a socket, and the only threads of ours are the
// picture decoder's and Prepare's (libcurl's own resolver may use a helper thread for name
// look-ups). Timeouts and the low-speed guard are
// checked by libcurl each time Poll() runs, so they hold as long as the frame loop runs.
//
// Safety limits (HttpLimits): connect and whole-request timeouts, a low-speed guard, body
// caps enforced while the body arrives (the transfer stops as soon as it goes over), picture
// dimensions and pixel count checked from the header before decoding, http and https only, also for
// redirects, and a bounded number of redirects. Pictures decode on a worker thread
// (ImageDecodeQueue); a reply whose picture is still decoding holds back the callbacks of
// requests that finished after it, so callbacks keep the order in which requests finished. TLS
// certificates are verified (libcurl's default). Proxy settings from the environment are honoured,
// as libcurl does by default.
//
// Reachability: with a predicate set (the device's "internet reachable"), requests sent
// while it answers false complete as "network error" without touching the network, and
// transfers under way when it turns false end the same way at the next Poll().
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <unordered_map>

#include "services/http/http_client.h"
#include "services/http/image_decode_queue.h"

namespace tb {

struct CurlLibrary;

class CurlHttpClient final : public HttpClient {
 public:
  explicit CurlHttpClient(HttpLimits limits = {});
  ~CurlHttpClient() override;

  CurlHttpClient(const CurlHttpClient&) = delete;
  CurlHttpClient& operator=(const CurlHttpClient&) = delete;

  // Starts loading libcurl (curl_library.h) on a helper thread; without it the first
  // request loads it. The thread is the client's: the first request and the destructor wait
  // for it, so it never outlives the client. A thread left to the program's end would be
  // loading libcurl (its TLS and resolver libraries, their initialisers) while exit() takes
  // the process's static objects and libraries down under it.
  void Prepare() override;
  RequestId GetText(std::string url, Callback done) override;
  RequestId GetImage(std::string url, Callback done) override;
  void Poll() override;
  void Cancel(RequestId id) override;
  std::size_t InFlight() const override;

  const HttpLimits& limits() const { return limits_; }
  // Null (the default): always reachable.
  void SetReachable(std::function<bool()> reachable) { reachable_ = std::move(reachable); }
  // How long Poll() may wait for socket activity while transfers run, in milliseconds;
  // 0 (the default) never waits. For runs whose frames take no real time (headless), so
  // that replies arrive within a few frames as they would at a real frame rate; such a
  // Poll also waits for a picture being decoded, so that it is handed over in the frame
  // whatever the machine's load.
  void SetPollWait(int milliseconds) { poll_wait_ms_ = milliseconds; }

 private:
  struct Transfer;  // one running libcurl transfer (defined in the .cpp)

  // A finished request waiting for its callback, in the order the requests finished.
  struct Finished {
    RequestId id = 0;
    std::uint64_t sequence = 0;
    std::string url;
    HttpResult result;
    Callback done;
    std::shared_ptr<ImageDecodeQueue::Pending> decoding;  // set while the picture decodes
  };

  RequestId Start(HttpRequestKind kind, std::string url, Callback done);
  // libcurl loaded and the multi handle made; false with why when they cannot be.
  bool Ready(std::string* why);
  void Collect();
  bool Reachable() const { return !reachable_ || reachable_(); }
  // Ends every running transfer as a network error (the connection went away).
  void DropAll(const std::string& why);
  // The reply of a finished transfer; a picture to decode is handed to `decoding`.
  HttpResult ResultOf(Transfer& transfer, int curl_code,
                      std::shared_ptr<ImageDecodeQueue::Pending>* decoding);
  // Fills in the result of a reply whose picture has decoded.
  static void TakePicture(Finished& finished);
  void Release(Transfer& transfer);
  // libcurl's write callback: keeps the body, or stops the transfer once it is over its cap.
  static std::size_t KeepBody(char* data, std::size_t size, std::size_t count, void* transfer);

  HttpLimits limits_;
  const CurlLibrary* curl_ = nullptr;  // loaded with the first request
  void* multi_ = nullptr;              // CURLM*
  RequestId next_id_ = 1;
  std::uint64_t next_sequence_ = 0;
  std::unordered_map<RequestId, std::unique_ptr<Transfer>> transfers_;
  std::deque<Finished> finished_;
  bool polling_ = false;
  std::function<bool()> reachable_;
  int poll_wait_ms_ = 0;
  std::thread preload_;       // Prepare's loading of libcurl, joined before use and at the end
  ImageDecodeQueue decoder_;  // last: its worker stops before the rest goes
};

}  // namespace tb
