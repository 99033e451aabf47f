#include "services/http/fetch_http_client.h"

#include <emscripten/emscripten.h>
#include <emscripten/fetch.h>

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string_view>
#include <unordered_map>

#include "services/http/image_decoder.h"

namespace tb {
namespace {

// "" when the address may be fetched, else why not.
std::string Refusal(std::string_view url) {
  const auto colon = url.find(':');
  if (colon == std::string_view::npos || colon == 0) return "address without a scheme";
  std::string scheme(url.substr(0, colon));
  // std::tolower is undefined for negative values, which a plain char may hold, hence the unsigned
  // char.
  for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (scheme != "http" && scheme != "https") {
    return "scheme \"" + scheme + "\" is not allowed: only http and https";
  }
  if (url.substr(colon + 1, 2) != "//") return "address without a host";
  return "";
}

// Pictures handed to the browser's own decoder, by token: the client and request each one
// answers. The decoder runs off the page's thread and answers later through
// toybox_picture_decoded; a client gone by then (or a request cancelled) takes nothing.
struct PictureJob {
  FetchHttpClient* client;
  RequestId id;
};
std::unordered_map<int, PictureJob>& PictureJobs() {
  static std::unordered_map<int, PictureJob> jobs;
  return jobs;
}
int g_next_picture_token = 1;

// Starts the browser's decoder on a copy of the bytes; 0 when the browser has none to offer
// (then the picture is decoded here, at once). The pixels come back unpremultiplied, as the
// game's own decoder gives them.
// clang-format off
EM_JS(int, tb_picture_decode, (int token, const char* data, int size, int width, int height), {
  if (typeof createImageBitmap !== "function" || typeof OffscreenCanvas !== "function") return 0;
  var bytes = HEAPU8.slice(data, data + size);
  createImageBitmap(new Blob([bytes]), {premultiplyAlpha: "none", colorSpaceConversion: "none"})
    .then(function(bitmap) {
      if (bitmap.width !== width || bitmap.height !== height) {
        bitmap.close();
        throw new Error("size");
      }
      var canvas = new OffscreenCanvas(width, height);
      // A canvas kept in memory: the pixels are read straight back. One the GPU draws would
      // make getImageData wait for the GPU process to hand them over (tens of ms of the
      // page's thread for the menu's tiles on a slow phone).
      var context = canvas.getContext("2d", {willReadFrequently: true});
      context.drawImage(bitmap, 0, 0);
      bitmap.close();
      var pixels = context.getImageData(0, 0, width, height).data;
      var out = _malloc(pixels.length);
      HEAPU8.set(pixels, out);
      _toybox_picture_decoded(token, out, width, height);
    })
    .catch(function() { _toybox_picture_decoded(token, 0, 0, 0); });
  return 1;
});
// clang-format on

}  // namespace

FetchHttpClient::FetchHttpClient(HttpLimits limits) : limits_(limits) {}

FetchHttpClient::~FetchHttpClient() {
  for (auto& [id, t] : transfers_) {
    if (t->fetch) emscripten_fetch_close(t->fetch);  // aborts it; no callback follows
  }
  auto& jobs = PictureJobs();
  for (auto it = jobs.begin(); it != jobs.end();) {
    it = it->second.client == this ? jobs.erase(it) : std::next(it);
  }
}

void FetchHttpClient::Decoded(RequestId id, std::uint8_t* pixels, int width, int height) {
  auto it = transfers_.find(id);
  if (it == transfers_.end()) return;  // cancelled meanwhile
  Transfer& t = *it->second;
  if (pixels == nullptr) {
    Finish(t, NetworkErrorResult("image does not decode"));
    return;
  }
  HttpResult result;
  result.status = t.status;
  result.outcome = OutcomeForStatus(t.status);
  result.image.width = width;
  result.image.height = height;
  result.image.rgba.assign(pixels, pixels + static_cast<std::size_t>(width) * height * 4);
  Finish(t, std::move(result));
}

RequestId FetchHttpClient::GetText(std::string url, Callback done) {
  return Start(HttpRequestKind::kText, std::move(url), std::move(done));
}

RequestId FetchHttpClient::GetImage(std::string url, Callback done) {
  return Start(HttpRequestKind::kImage, std::move(url), std::move(done));
}

RequestId FetchHttpClient::Start(HttpRequestKind kind, std::string url, Callback done) {
  const RequestId id = next_id_++;
  auto t = std::make_unique<Transfer>();
  t->id = id;
  t->kind = kind;
  t->url = std::move(url);
  t->done = std::move(done);
  Transfer& transfer = *t;
  // Stored before the checks below, so a refused request also reports through Poll() and not from
  // inside this call. `transfer` stays valid after the move because the map owns the object
  // through a pointer.
  transfers_.emplace(id, std::move(t));

  if (std::string why = Refusal(transfer.url); !why.empty()) {
    Finish(transfer, NetworkErrorResult(why));
    return id;
  }
  if (!Reachable()) {
    Finish(transfer, NetworkErrorResult("the internet is not reachable"));
    return id;
  }
  emscripten_fetch_attr_t attr;
  emscripten_fetch_attr_init(&attr);
  std::strcpy(attr.requestMethod, "GET");
  attr.attributes = EMSCRIPTEN_FETCH_LOAD_TO_MEMORY;
  attr.timeoutMSecs = static_cast<unsigned long>(limits_.request_timeout_ms);
  attr.onsuccess = &FetchHttpClient::OnSuccess;
  attr.onerror = &FetchHttpClient::OnError;
  attr.onprogress = &FetchHttpClient::OnProgress;
  // The handlers are static functions; this is how they get back to the client, and Find then
  // gives the transfer.
  attr.userData = this;
  transfer.fetch = emscripten_fetch(&attr, transfer.url.c_str());
  return id;
}

FetchHttpClient::Transfer* FetchHttpClient::Find(emscripten_fetch_t* fetch) {
  for (auto& [id, t] : transfers_) {
    if (t->fetch == fetch) return t.get();
  }
  return nullptr;
}

void FetchHttpClient::OnSuccess(emscripten_fetch_t* fetch) {
  static_cast<FetchHttpClient*>(fetch->userData)->Settle(fetch, true);
}

void FetchHttpClient::OnError(emscripten_fetch_t* fetch) {
  static_cast<FetchHttpClient*>(fetch->userData)->Settle(fetch, false);
}

void FetchHttpClient::OnProgress(emscripten_fetch_t* fetch) {
  auto* client = static_cast<FetchHttpClient*>(fetch->userData);
  Transfer* t = client->Find(fetch);
  if (!t) return;
  const std::size_t cap = t->kind == HttpRequestKind::kText ? client->limits_.max_text_bytes
                                                            : client->limits_.max_image_bytes;
  // A reply that says, or turns out, to be over the cap goes no further.
  const auto seen = static_cast<std::size_t>(fetch->dataOffset + fetch->numBytes);
  // The cap itself is allowed: with a cap of 65536, a reply stops at 65537 bytes. totalBytes is 0
  // when the server gives no length, and then only the bytes seen count.
  if (seen > cap || static_cast<std::size_t>(fetch->totalBytes) > cap) {
    // Cleared first, so that Find cannot match this fetch to the transfer while it closes.
    t->fetch = nullptr;
    emscripten_fetch_close(fetch);
    client->Finish(*t, NetworkErrorResult("the reply is over its size limit"));
  }
}

void FetchHttpClient::Settle(emscripten_fetch_t* fetch, bool success) {
  Transfer* found = Find(fetch);
  if (!found) {
    emscripten_fetch_close(fetch);
    return;
  }
  Transfer& t = *found;
  t.fetch = nullptr;
  HttpResult result;
  const long status = fetch->status;
  const std::size_t cap =
      t.kind == HttpRequestKind::kText ? limits_.max_text_bytes : limits_.max_image_bytes;
  if (status == 0) {
    // No reply at all: refused, reset, timed out or kept from us by the cross-origin rules.
    result = NetworkErrorResult(
        success ? "no reply" : "the request failed (" + std::string(fetch->statusText) + ")");
  } else if (static_cast<std::size_t>(fetch->numBytes) > cap) {
    result = NetworkErrorResult("the reply is over its size limit");
  } else {
    const std::string_view body(fetch->data, static_cast<std::size_t>(fetch->numBytes));
    result.status = status;
    result.outcome = OutcomeForStatus(status);
    if (t.kind == HttpRequestKind::kText) {
      result.body = std::string(body);
    } else if (result.Done()) {
      // Checked here as a desktop picture is (sides, pixels, tables, scans, inflation), then
      // decoded by the browser off the page's only thread: a large picture never holds a
      // frame. Without that decoder, here and now.
      std::string why;
      const auto size = CheckImage(body, limits_.max_image_width, limits_.max_image_height, &why,
                                   limits_.max_image_pixels);
      if (!size) {
        result = NetworkErrorResult(why);
      } else {
        const int token = g_next_picture_token++;
        PictureJobs()[token] = {this, t.id};
        if (tb_picture_decode(token, body.data(), static_cast<int>(body.size()), size->x,
                              size->y)) {
          t.status = status;
          emscripten_fetch_close(fetch);
          return;  // Decoded finishes it
        }
        PictureJobs().erase(token);
        auto image = DecodeImage(body, limits_, &why);
        if (image) {
          result.image = std::move(*image);
        } else {
          result = NetworkErrorResult(why);
        }
      }
    }
  }
  emscripten_fetch_close(fetch);
  Finish(t, std::move(result));
}

void FetchHttpClient::Finish(Transfer& t, HttpResult result) {
  // The first result stands, and an id is queued no more than once.
  if (t.finished) return;
  t.finished = true;
  t.result = std::move(result);
  finished_.push_back(t.id);
}

void FetchHttpClient::Poll() {
  // Transfers under way when the internet goes away end as the desktop client's do.
  if (!Reachable()) {
    for (auto& [id, t] : transfers_) {
      // Skips requests that already have a result waiting, so a reply that arrived before the loss
      // is still delivered.
      if (t->finished || !t->fetch) continue;
      emscripten_fetch_close(t->fetch);
      t->fetch = nullptr;
      Finish(*t, NetworkErrorResult("the internet is not reachable"));
    }
  }
  // Only what finished before this Poll: requests sent from a callback wait for the next.
  std::deque<RequestId> ready;
  ready.swap(finished_);
  for (RequestId id : ready) {
    auto it = transfers_.find(id);
    if (it == transfers_.end()) continue;  // cancelled meanwhile
    std::unique_ptr<Transfer> t = std::move(it->second);
    // Removed before the callback, so inside it InFlight() no longer counts this request and
    // cancelling it does nothing; the local pointer keeps the transfer alive meanwhile.
    transfers_.erase(it);
    Trace(t->url, t->result.outcome);
    if (t->done) t->done(std::move(t->result));
  }
}

}  // namespace tb

// The browser's decoder answers: pixels (malloc'd, RGBA rows) or null when it failed.
extern "C" EMSCRIPTEN_KEEPALIVE void toybox_picture_decoded(int token, std::uint8_t* pixels,
                                                            int width, int height) {
  auto& jobs = tb::PictureJobs();
  auto it = jobs.find(token);
  if (it != jobs.end()) {
    const tb::PictureJob job = it->second;
    jobs.erase(it);
    job.client->Decoded(job.id, pixels, width, height);
  }
  std::free(pixels);
}

namespace tb {

void FetchHttpClient::Cancel(RequestId id) {
  auto it = transfers_.find(id);
  if (it == transfers_.end()) return;
  if (Transfer& t = *it->second; t.fetch) emscripten_fetch_close(t.fetch);
  // A finished request's id may remain in finished_; Poll() skips ids the map no longer holds.
  transfers_.erase(it);
}

std::size_t FetchHttpClient::InFlight() const {
  // Finished transfers stay in the map until Poll() takes them, so they count here too.
  return transfers_.size();
}

}  // namespace tb
