// The outside services a run is wired to: where saved preferences live, where analytics
// events go and how the game reaches the web. Each build supplies its own (DefaultServices):
// SQLite files and libcurl on a desktop, the browser's storage and fetch in the web build.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/prefs.h"
#include "runtime/options.h"
#include "services/analytics/analytics_service.h"
#include "services/analytics/record_uploader.h"
#include "services/http/http_client.h"

namespace toybox::runtime {

struct Services {
  // One log line about a store that misbehaves (the run goes on).
  using Warn = std::function<void(const std::string& line)>;

  // A file the services write for a run, and what it is for messages.
  struct StoreFile {
    std::string path;
    std::string what;  // "the --prefs store", "the analytics store", ...
  };
  // Every file the stores below write for `options` (the stores and their companions), so
  // that the run can check them against its inputs before anything is written; none for
  // stores that are not files.
  std::function<std::vector<StoreFile>(const Options&)> store_files;
  // The store behind `options.prefs`; an empty `prefs` means memory only.
  std::function<std::unique_ptr<tb::PrefsStore>(const Options&, Warn)> open_prefs;
  // Where the run's analytics events are kept; null: nowhere (the trace still shows them).
  std::function<std::unique_ptr<tb::analytics::AnalyticsService>(const Options&, Warn)>
      open_analytics;
  // Where records bound for the collector wait and how they leave: null when they cannot
  // (one warning). `warn` may be called from another thread.
  std::function<std::unique_ptr<tb::analytics::RecordUploader>(
      const Options&, tb::analytics::UploadSettings, Warn warn)>
      open_uploader;
  // The HTTP client; `reachable` answers the device's internet reachability, which requests
  // must honour.
  std::function<std::unique_ptr<tb::HttpClient>(const Options&, std::function<bool()> reachable)>
      open_http;
};

// This build's services.
Services DefaultServices();

}  // namespace toybox::runtime
