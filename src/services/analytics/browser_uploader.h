// The browser's uploader: the page has one thread, so the work that a desktop's upload
// thread does runs in the page's own event loop, in JavaScript, between frames. The outbox
// is one localStorage entry ("<key>": install id, next sequence number, dropped count and
// the waiting records, written in one go so a closed tab cannot hand a number out twice);
// batches go out with fetch (gzip through CompressionStream where the browser has it) at
// most `batch_max` records at a time, when the oldest has waited `interval` seconds, and at
// once when the page is hidden (the browser's pause); the last one on the page's way out
// goes with keepalive, so it outlives the page; the browser coming back online ends a
// back-off at once. Acknowledgements, refusals (split, then the
// refused record dropped and counted) and back-off with jitter are the desktop's
// (uploader.h). An empty `key` keeps the outbox in the page's memory only. Read it with
// toybox.upload() in the console.
#pragma once

#include <string>

#include "services/analytics/record_uploader.h"

namespace tb::analytics {

class BrowserUploader final : public RecordUploader {
 public:
  BrowserUploader(const UploadSettings& settings, const std::string& key);
  void Hand(std::vector<UploadRecord> records) override;
  void SetAllowed(bool allowed) override;
  void SendSoon() override;

 private:
  bool allowed_ = true;
};

}  // namespace tb::analytics
