/*
 * Queues analytics records in the page and posts them in batches to a collector. The C++ methods
 * pass JSON text or a flag to script functions that share one object, Module.toyboxUpload, which
 * the constructor sets up. Records handed over are numbered, saved to localStorage and offered to
 * tick, which decides whether a batch is due. The answer to a post then removes its records,
 * shrinks the batch or starts a back-off. A half-second timer and page events drive the same path.
 */
#include "services/analytics/browser_uploader.h"

#include <emscripten/emscripten.h>

#include <nlohmann/json.hpp>

namespace tb::analytics {
namespace {

// clang-format off
EM_JS(void, tb_upload_start, (const char* config), {
  var c = JSON.parse(UTF8ToString(config));
  var U = {config: c, allowed: true, busy: false, failures: 0, nextTry: 0, batchNow: c.batch_max,
           oldestSince: Date.now(), warned: false};
  Module.toyboxUpload = U;
  function load() {
    try {
      var s = c.key ? JSON.parse(localStorage.getItem(c.key) || "null") : null;
      // A saved state is taken up only when its id, outbox and counter have the expected form;
      // otherwise a new install id starts with numbering at 1.
      if (s && typeof s.install === "string" && /^[0-9a-f]{32}$/.test(s.install) &&
          Array.isArray(s.outbox) && s.next >= 1) return s;
    } catch (e) {
    }
    var bytes = new Uint8Array(16);
    crypto.getRandomValues(bytes);
    // Adding 256 keeps the leading zero: 10 becomes 266, "10a", then "0a". Sixteen bytes thus give
    // the 32 digits that the check above demands.
    var id = Array.prototype.map.call(bytes, function(b) { return (b + 256).toString(16).slice(1); }).join("");
    return {install: id, next: 1, dropped: 0, outbox: []};
  }
  U.state = load();
  U.save = function() {
    if (!c.key) return;
    try {
      localStorage.setItem(c.key, JSON.stringify(U.state));
    } catch (e) {
      if (!U.warned) console.warn("UPLOAD: the browser's storage refused the outbox (full or disabled)");
      U.warned = true;
    }
  };
  U.hand = function(records) {
    var s = U.state;
    if (s.outbox.length === 0) U.oldestSince = Date.now();
    for (var i = 0; i < records.length; ++i) {
      records[i].seq = s.next++;
      s.outbox.push(records[i]);
    }
    // Over capacity the oldest records go first and are counted: with room for 100, an outbox of
    // 103 loses its first 3.
    if (s.outbox.length > c.capacity) {
      s.dropped += s.outbox.length - c.capacity;
      s.outbox.splice(0, s.outbox.length - c.capacity);
    }
    U.save();
    U.tick();
  };
  function gzip(text) {
    if (typeof CompressionStream !== "function") return Promise.resolve({body: text, gzip: false});
    var stream = new Blob([text]).stream().pipeThrough(new CompressionStream("gzip"));
    return new Response(stream).arrayBuffer().then(function(b) { return {body: b, gzip: true}; });
  }
  U.post = function(leaving) {
    var s = U.state;
    if (U.busy || !U.allowed || s.outbox.length === 0) return;
    // The batch stays in the outbox until it is answered, so a failed post is repeated with the
    // same seq numbers.
    var batch = s.outbox.slice(0, Math.max(1, U.batchNow));
    var text = JSON.stringify({install: s.install, platform: c.platform, sent: Date.now() / 1000,
                               dropped: s.dropped, records: batch});
    var first = batch[0].seq, last = batch[batch.length - 1].seq;
    U.busy = true;
    function done(status) {
      U.busy = false;
      var remove = function(counted) {
        var before = s.outbox.length;
        // Matches by seq, not position, because hand may have appended or trimmed records while
        // the post was under way.
        s.outbox = s.outbox.filter(function(r) { return r.seq < first || r.seq > last; });
        if (counted) s.dropped += before - s.outbox.length;
        U.save();
      };
      if (status >= 200 && status < 300) {
        remove(false);
        U.failures = 0;
        U.nextTry = 0;
        U.oldestSince = Date.now();
        U.batchNow = Math.min(c.batch_max, U.batchNow * 2);
      } else if (status === 400 || status === 413 || status === 422) {
        // A refused batch is halved to close in on the record at fault: 5, then 2, then 1. A
        // record refused alone is removed and counted as dropped, so it cannot block the queue.
        if (batch.length > 1) {
          U.batchNow = Math.floor(batch.length / 2);
        } else {
          remove(true);
        }
      } else {
        U.failures++;
        // The wait doubles with each failure up to backoff_max, then is scaled by 0.5 to 1. With
        // backoff_first at 2, the third failure gives 8, so 4 to 8 seconds.
        var wait = Math.min(c.backoff_max, c.backoff_first * Math.pow(2, U.failures - 1));
        U.nextTry = Date.now() + 1000 * wait * (0.5 + 0.5 * Math.random());
        return;
      }
      U.tick();
    }
    gzip(text).then(function(g) {
      var headers = {"Content-Type": "application/json"};
      if (g.gzip) headers["Content-Encoding"] = "gzip";
      if (c.app_key) headers["X-App-Key"] = c.app_key;
      var size = g.gzip ? g.body.byteLength : text.length;
      // Keepalive lets the request outlive the page, but browsers cap such bodies at 64 KiB, hence
      // the size test.
      return fetch(c.url, {method: "POST", mode: "cors", headers: headers, body: g.body,
                           keepalive: !!leaving && size < 60000});
    }).then(function(r) { done(r.status); }, function() { done(0); });
  };
  // Whether a batch is due: enough records, the oldest old enough, or the page going away.
  U.tick = function(now) {
    var s = U.state;
    // Even a forced tick respects the back-off, which is why the online handler clears nextTry
    // first.
    if (!U.allowed || s.outbox.length === 0 || Date.now() < U.nextTry) return;
    if (now || s.outbox.length >= c.batch_max || Date.now() - U.oldestSince >= 1000 * c.interval) {
      U.post(false);
    }
  };
  setInterval(function() { U.tick(false); }, 500);
  document.addEventListener("visibilitychange", function() {
    if (document.visibilityState === "hidden") U.tick(true);
  });
  window.addEventListener("pagehide", function() { U.nextTry = 0; U.post(true); });
  // Back online: a back-off that began while away need not run its course.
  window.addEventListener("online", function() { U.nextTry = 0; U.tick(true); });
});
// clang-format on

// clang-format off
EM_JS(void, tb_upload_hand, (const char* records), {
  if (Module.toyboxUpload) Module.toyboxUpload.hand(JSON.parse(UTF8ToString(records)));
});
// clang-format on

// clang-format off
EM_JS(void, tb_upload_allow, (int allowed), {
  var U = Module.toyboxUpload;
  if (!U) return;
  U.allowed = !!allowed;
  if (U.allowed) U.tick(false);
});
// clang-format on

// clang-format off
EM_JS(void, tb_upload_soon, (), {
  if (Module.toyboxUpload) Module.toyboxUpload.tick(true);
});
// clang-format on

}  // namespace

BrowserUploader::BrowserUploader(const UploadSettings& s, const std::string& key) {
  std::string url = s.collector;
  while (!url.empty() && url.back() == '/') url.pop_back();
  const nlohmann::json config{{"url", url + std::string(kEventsPath)},
                              {"app_key", s.app_key},
                              {"platform", "web"},
                              {"key", key},
                              {"batch_max", s.batch_max},
                              {"interval", s.interval},
                              {"backoff_first", s.backoff_first},
                              {"backoff_max", s.backoff_max},
                              {"capacity", s.outbox_capacity}};
  tb_upload_start(config.dump().c_str());
}

void BrowserUploader::Hand(std::vector<UploadRecord> records) {
  if (records.empty()) return;
  std::string text = "[";
  for (std::size_t i = 0; i < records.size(); ++i) {
    if (i) text += ',';
    text += EncodeRecord(records[i]);
  }
  text += ']';
  tb_upload_hand(text.c_str());
}

// While sending is not allowed, Hand still queues and saves records; allowing it again posts them
// if a batch is due.
void BrowserUploader::SetAllowed(bool allowed) {
  if (allowed == allowed_) return;
  allowed_ = allowed;
  tb_upload_allow(allowed ? 1 : 0);
}

void BrowserUploader::SendSoon() {
  tb_upload_soon();
}

}  // namespace tb::analytics
