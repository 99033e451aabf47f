#include "services/http/curl_http_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <utility>
#include <vector>

#include "services/http/curl_library.h"

namespace tb {
namespace {

// The only schemes a request or any of its redirects may use.
constexpr const char* kAllowedProtocols = "http,https";

// How long a Poll with a wait (SetPollWait) waits for a picture being decoded; a tile
// picture within the limits decodes in a few milliseconds.
constexpr std::chrono::milliseconds kDecodeWait{2000};

#ifdef TOYBOX_VERSION
constexpr const char* kUserAgent = "toybox/" TOYBOX_VERSION;
#else
constexpr const char* kUserAgent = "toybox";
#endif

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    return lower(x) == lower(y);
  });
}

// Why `url` may not be requested, or empty when it may. Decided before any network access,
// with libcurl's own parser so that it agrees with what the transfer would fetch.
std::string RefusalOf(const CurlLibrary& curl, const std::string& url) {
  // libcurl reads the address as a C string: a NUL would make it fetch something else.
  if (url.find('\0') != std::string::npos) return "address holds a NUL byte";
  CURLU* parsed = curl.url();
  if (!parsed) return "out of memory";
  std::string refusal;
  const CURLUcode set = curl.url_set(parsed, CURLUPART_URL, url.c_str(), 0);
  char* scheme = nullptr;
  if (set != CURLUE_OK) {
    refusal = std::string("malformed address: ") + curl.url_strerror(set);
  } else if (curl.url_get(parsed, CURLUPART_SCHEME, &scheme, 0) != CURLUE_OK || !scheme) {
    refusal = "address without a scheme";
  } else if (!EqualsIgnoringCase(scheme, "http") && !EqualsIgnoringCase(scheme, "https")) {
    refusal = std::string("scheme \"") + scheme + "\" is not allowed: only http and https";
  }
  curl.free(scheme);
  curl.url_cleanup(parsed);
  return refusal;
}

}  // namespace

struct CurlHttpClient::Transfer {
  RequestId id = 0;
  HttpRequestKind kind = HttpRequestKind::kText;
  std::string url;
  Callback done;
  CURL* easy = nullptr;
  std::string body;
  std::size_t body_limit = 0;
  bool over_limit = false;
  char error[CURL_ERROR_SIZE] = {};
};

CurlHttpClient::CurlHttpClient(HttpLimits limits) : limits_(limits) {}

CurlHttpClient::~CurlHttpClient() {
  if (preload_.joinable()) preload_.join();
  for (auto& [id, transfer] : transfers_) Release(*transfer);
  if (multi_) curl_->multi_cleanup(multi_);
}

bool CurlHttpClient::Ready(std::string* why) {
  if (multi_) return true;
  if (preload_.joinable()) preload_.join();
  if (!curl_ && !(curl_ = LoadCurl(why))) return false;
  multi_ = curl_->multi_init();
  if (!multi_) *why = "libcurl: cannot create a multi handle";
  return multi_ != nullptr;
}

void CurlHttpClient::Prepare() {
  if (curl_ || preload_.joinable()) return;
  try {
    preload_ = std::thread([] { LoadCurl(); });
  } catch (const std::system_error&) {
    // No thread to be had: the first request loads libcurl itself.
  }
}

RequestId CurlHttpClient::GetText(std::string url, Callback done) {
  return Start(HttpRequestKind::kText, std::move(url), std::move(done));
}

RequestId CurlHttpClient::GetImage(std::string url, Callback done) {
  return Start(HttpRequestKind::kImage, std::move(url), std::move(done));
}

RequestId CurlHttpClient::Start(HttpRequestKind kind, std::string url, Callback done) {
  const RequestId id = next_id_++;
  const auto refuse = [&](std::string why) {
    finished_.push_back({id, next_sequence_++, std::move(url), NetworkErrorResult(std::move(why)),
                         std::move(done), nullptr});
    return id;
  };
  if (std::string why; !Ready(&why)) return refuse(std::move(why));
  if (std::string why = RefusalOf(*curl_, url); !why.empty()) return refuse(std::move(why));
  if (!Reachable()) return refuse("offline: the internet is unreachable");

  auto transfer = std::make_unique<Transfer>();
  transfer->id = id;
  transfer->kind = kind;
  transfer->url = url;
  transfer->body_limit =
      kind == HttpRequestKind::kText ? limits_.max_text_bytes : limits_.max_image_bytes;
  CURL* easy = curl_->easy_init();
  if (!easy) return refuse("libcurl: cannot create a transfer");
  transfer->easy = easy;

  // The options that keep a hostile server in check must take, or the request is refused.
  const bool guarded =
      curl_->easy_setopt(easy, CURLOPT_URL, transfer->url.c_str()) == CURLE_OK &&
      curl_->easy_setopt(easy, CURLOPT_PROTOCOLS_STR, kAllowedProtocols) == CURLE_OK &&
      curl_->easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, kAllowedProtocols) == CURLE_OK &&
      curl_->easy_setopt(easy, CURLOPT_MAXREDIRS, limits_.max_redirects) == CURLE_OK &&
      curl_->easy_setopt(easy, CURLOPT_TIMEOUT_MS, limits_.request_timeout_ms) == CURLE_OK;
  if (!guarded) {
    curl_->easy_cleanup(easy);
    return refuse("libcurl: cannot apply the request limits");
  }
  curl_->easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
  curl_->easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, limits_.connect_timeout_ms);
  if (limits_.low_speed_bytes_per_second > 0 && limits_.low_speed_seconds > 0) {
    curl_->easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, limits_.low_speed_bytes_per_second);
    curl_->easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, limits_.low_speed_seconds);
  }
  // Refuses an announced oversized body at once; bodies of unknown length are capped while
  // they arrive, in KeepBody.
  curl_->easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE,
                     static_cast<curl_off_t>(transfer->body_limit));
  curl_->easy_setopt(easy, CURLOPT_WRITEFUNCTION, &CurlHttpClient::KeepBody);
  curl_->easy_setopt(easy, CURLOPT_WRITEDATA, transfer.get());
  curl_->easy_setopt(easy, CURLOPT_ERRORBUFFER, transfer->error);
  curl_->easy_setopt(easy, CURLOPT_PRIVATE, transfer.get());
  curl_->easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_->easy_setopt(easy, CURLOPT_USERAGENT, kUserAgent);

  if (curl_->multi_add_handle(multi_, easy) != CURLM_OK) {
    curl_->easy_cleanup(easy);
    return refuse("libcurl: cannot start the transfer");
  }
  transfer->done = std::move(done);
  transfers_.emplace(id, std::move(transfer));
  return id;
}

std::size_t CurlHttpClient::KeepBody(char* data, std::size_t size, std::size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  const std::size_t bytes = size * count;
  if (bytes > transfer.body_limit - transfer.body.size()) {
    transfer.over_limit = true;
    return 0;  // anything short of `bytes` makes libcurl stop the transfer
  }
  transfer.body.append(data, bytes);
  return bytes;
}

void CurlHttpClient::Poll() {
  if (polling_) return;  // a callback that polls again would deliver out of order
  polling_ = true;
  struct Unmark {
    bool& polling;
    ~Unmark() { polling = false; }  // also when a callback throws
  } unmark{polling_};

  if (!transfers_.empty() && !Reachable()) DropAll("offline: the connection was lost");
  if (!transfers_.empty()) {
    int running = 0;
    if (poll_wait_ms_ > 0) curl_->multi_poll(multi_, nullptr, 0, poll_wait_ms_, nullptr);
    curl_->multi_perform(multi_, &running);
    Collect();
  }

  // Deliver what finished before this point only: requests that callbacks send, even refused
  // ones, wait for the next Poll, so a callback chain cannot keep one Poll busy.
  const std::uint64_t end = next_sequence_;
  while (!finished_.empty() && finished_.front().sequence < end) {
    if (const auto& decoding = finished_.front().decoding) {
      // Frames that take no real time (headless) would outrun the worker, and when a picture
      // shows would depend on the machine's load: such runs take it as soon as it is ready.
      const bool ready = poll_wait_ms_ > 0 ? decoding->WaitReady(kDecodeWait) : decoding->Ready();
      if (!ready) break;  // the rest wait for this picture
      TakePicture(finished_.front());
    }
    Finished finished = std::move(finished_.front());
    finished_.pop_front();
    Trace(finished.url, finished.result.outcome);
    if (finished.done) finished.done(std::move(finished.result));
  }
}

void CurlHttpClient::Collect() {
  int queued = 0;
  while (CURLMsg* message = curl_->multi_info_read(multi_, &queued)) {
    if (message->msg != CURLMSG_DONE) continue;
    char* handle_private = nullptr;
    curl_->easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &handle_private);
    auto* transfer = reinterpret_cast<Transfer*>(handle_private);
    // `message` is only valid until the handle is removed.
    const CURLcode code = message->data.result;
    auto node = transfers_.extract(transfer->id);
    std::shared_ptr<ImageDecodeQueue::Pending> decoding;
    HttpResult result = ResultOf(*transfer, code, &decoding);
    finished_.push_back({transfer->id, next_sequence_++, transfer->url, std::move(result),
                         std::move(transfer->done), std::move(decoding)});
    Release(*transfer);
  }
}

void CurlHttpClient::DropAll(const std::string& why) {
  // In the order sent, so that callbacks run in a reproducible order.
  std::vector<RequestId> ids;
  for (const auto& [id, transfer] : transfers_) ids.push_back(id);
  std::sort(ids.begin(), ids.end());
  for (RequestId id : ids) {
    auto node = transfers_.extract(id);
    Transfer& transfer = *node.mapped();
    long status = 0;
    curl_->easy_getinfo(transfer.easy, CURLINFO_RESPONSE_CODE, &status);
    HttpResult result = NetworkErrorResult(why);
    result.status = status;
    finished_.push_back(
        {id, next_sequence_++, transfer.url, std::move(result), std::move(transfer.done), nullptr});
    Release(transfer);
  }
}

HttpResult CurlHttpClient::ResultOf(Transfer& transfer, int curl_code,
                                    std::shared_ptr<ImageDecodeQueue::Pending>* decoding) {
  long status = 0;
  curl_->easy_getinfo(transfer.easy, CURLINFO_RESPONSE_CODE, &status);
  const auto code = static_cast<CURLcode>(curl_code);
  if (code != CURLE_OK) {
    std::string why;
    if (transfer.over_limit || code == CURLE_FILESIZE_EXCEEDED) {
      why = "reply body over the limit of " + std::to_string(transfer.body_limit) + " bytes";
    } else {
      why = transfer.error[0] ? transfer.error : curl_->easy_strerror(code);
    }
    HttpResult result = NetworkErrorResult(std::move(why));
    result.status = status;
    return result;
  }

  HttpResult result;
  result.status = status;
  result.outcome = OutcomeForStatus(status);
  if (transfer.kind == HttpRequestKind::kText) {
    result.body = std::move(transfer.body);
    return result;
  }
  // An error page in place of a picture keeps its status and brings no picture.
  if (!result.Done()) return result;
  *decoding = decoder_.Decode(std::move(transfer.body), limits_);
  return result;
}

void CurlHttpClient::TakePicture(Finished& finished) {
  std::string why;
  std::optional<HttpImage> image = finished.decoding->Take(&why);
  finished.decoding.reset();
  if (!image) {
    const long status = finished.result.status;
    finished.result = NetworkErrorResult(std::move(why));
    finished.result.status = status;
    return;
  }
  finished.result.image = std::move(*image);
}

void CurlHttpClient::Release(Transfer& transfer) {
  if (!transfer.easy) return;
  curl_->multi_remove_handle(multi_, transfer.easy);
  curl_->easy_cleanup(transfer.easy);
  transfer.easy = nullptr;
}

void CurlHttpClient::Cancel(RequestId id) {
  if (auto it = transfers_.find(id); it != transfers_.end()) {
    Release(*it->second);
    transfers_.erase(it);
    return;
  }
  std::erase_if(finished_, [id](const Finished& finished) { return finished.id == id; });
}

std::size_t CurlHttpClient::InFlight() const {
  return transfers_.size() + finished_.size();
}

}  // namespace tb
