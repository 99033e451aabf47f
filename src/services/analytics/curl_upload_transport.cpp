/*
 * Posts a gzip-compressed JSON body to a URL through libcurl and reports either an HTTP status or
 * an error text. The factory loads the library first and returns null when that fails; otherwise
 * the transport owns one easy handle that successive posts reuse. While a transfer runs, libcurl
 * calls back into two free functions: one ends it on cancel or deadline, the other throws the
 * reply's body away.
 */
#include <curl/curl.h>

#include "services/analytics/upload_transport.h"
#include "services/http/curl_library.h"

namespace tb::analytics {
namespace {

struct Abort {
  UploadTransport::Deadline deadline;
  const std::atomic<bool>* cancel;
};

// A non-zero return makes libcurl abort the transfer, so easy_perform ends with an error and not a
// status.
int Progress(void* data, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  const auto* abort = static_cast<const Abort*>(data);
  return abort->cancel->load() || std::chrono::steady_clock::now() >= abort->deadline;
}

std::size_t Discard(char*, std::size_t size, std::size_t count, void*) {
  // Any other count than the one received would make libcurl fail the transfer as a write error.
  return size * count;  // the collector's counts are for humans; the status is the answer
}

class Curl final : public UploadTransport {
 public:
  explicit Curl(const CurlLibrary& curl) : curl_(curl), easy_(curl.easy_init()) {}
  ~Curl() override {
    if (easy_) curl_.easy_cleanup(easy_);
  }

  PostResult Post(const std::string& url, const std::string& body, const std::string& app_key,
                  Deadline deadline, const std::atomic<bool>& cancel) override {
    PostResult out;
    if (!easy_) {
      out.error = "libcurl could not make a handle";
      return out;
    }
    using namespace std::chrono;
    const auto left = duration_cast<milliseconds>(deadline - steady_clock::now()).count();
    // Libcurl reads a timeout of 0 as no limit, so a spent deadline has to stop here; 0.4 ms left
    // truncates to 0 and stops too.
    if (left <= 0 || cancel) {
      out.error = "no time left";
      return out;
    }
    curl_slist* headers = nullptr;
    headers = curl_.slist_append(headers, "Content-Type: application/json");
    headers = curl_.slist_append(headers, "Content-Encoding: gzip");
    headers = curl_.slist_append(headers, "Expect:");  // no 100-continue round trip
    if (!app_key.empty()) headers = curl_.slist_append(headers, ("X-App-Key: " + app_key).c_str());
    Abort abort{deadline, &cancel};
    // The handle keeps its connection between posts: one TCP set-up per collector, not per
    // batch.
    curl_.easy_setopt(easy_, CURLOPT_URL, url.c_str());
    curl_.easy_setopt(easy_, CURLOPT_PROTOCOLS_STR, "http,https");
    // A redirect is not followed; its 3xx code comes back as the status.
    curl_.easy_setopt(easy_, CURLOPT_FOLLOWLOCATION, 0L);
    // Keeps libcurl from using signals for its timeouts, which is needed when several threads run.
    curl_.easy_setopt(easy_, CURLOPT_NOSIGNAL, 1L);
    curl_.easy_setopt(easy_, CURLOPT_HTTPHEADER, headers);
    // libcurl does not copy the body, so it must live until easy_perform returns. The size is set
    // apart because gzip data may hold zero bytes.
    curl_.easy_setopt(easy_, CURLOPT_POSTFIELDS, body.data());
    curl_.easy_setopt(easy_, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_.easy_setopt(easy_, CURLOPT_TIMEOUT_MS, static_cast<long>(left));
    // Connecting gets at most 5 s of the time left: 10000 ms left gives 5000, 3000 left gives
    // 3000.
    curl_.easy_setopt(easy_, CURLOPT_CONNECTTIMEOUT_MS,
                      static_cast<long>(std::min<long long>(left, 5000)));
    // The progress callback is only called once this option is 0.
    curl_.easy_setopt(easy_, CURLOPT_NOPROGRESS, 0L);
    curl_.easy_setopt(easy_, CURLOPT_XFERINFOFUNCTION, &Progress);
    curl_.easy_setopt(easy_, CURLOPT_XFERINFODATA, &abort);
    curl_.easy_setopt(easy_, CURLOPT_WRITEFUNCTION, &Discard);
    const CURLcode rc = curl_.easy_perform(easy_);
    // The handle outlives the list, so it must let go of it before the list is freed.
    curl_.easy_setopt(easy_, CURLOPT_HTTPHEADER, nullptr);
    curl_.slist_free_all(headers);
    // A reply such as 500 is still CURLE_OK here and is told apart by its status.
    if (rc != CURLE_OK) {
      out.error = curl_.easy_strerror(rc);
      return out;
    }
    curl_.easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &out.status);
    return out;
  }

 private:
  const CurlLibrary& curl_;
  CURL* easy_;
};

}  // namespace

std::unique_ptr<UploadTransport> CurlUploadTransport(std::string* error) {
  const CurlLibrary* curl = LoadCurl(error);
  if (!curl) return nullptr;
  return std::make_unique<Curl>(*curl);
}

}  // namespace tb::analytics
