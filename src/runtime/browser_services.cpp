// The browser build's services: localStorage for preferences (durable per write) and for a
// bounded list of analytics events, Emscripten's fetch for HTTP.
#include "runtime/services.h"
#include "services/analytics/browser_analytics_sink.h"
#include "services/analytics/browser_uploader.h"
#include "services/http/fetch_http_client.h"
#include "services/prefs/local_storage_prefs_store.h"

namespace toybox::runtime {

Services DefaultServices() {
  Services s;
  // options.prefs names the storage prefix; empty: memory only.
  s.open_prefs = [](const Options& options,
                    Services::Warn warn) -> std::unique_ptr<tb::PrefsStore> {
    if (options.prefs.empty()) return std::make_unique<tb::MemoryPrefsStore>();
    return std::make_unique<tb::LocalStoragePrefsStore>(options.prefs, std::move(warn));
  };
  s.open_analytics = [](const Options& options,
                        Services::Warn warn) -> std::unique_ptr<tb::analytics::AnalyticsService> {
    if (options.prefs.empty()) return nullptr;
    return std::make_unique<tb::analytics::BrowserAnalyticsSink>(
        options.prefs + ".analytics", tb::analytics::BrowserAnalyticsSink::NewSessionId(),
        std::move(warn));
  };
  // The outbox under "<prefs>.upload" in localStorage (in memory for in-memory prefs): one
  // install id per prefix, as a desktop has one per preferences file. The browser keeps less
  // room than a desktop's file.
  s.open_uploader = [](const Options& options, tb::analytics::UploadSettings settings,
                       Services::Warn) -> std::unique_ptr<tb::analytics::RecordUploader> {
    settings.platform = "web";
    settings.outbox_capacity = 2000;
    return std::make_unique<tb::analytics::BrowserUploader>(
        settings, options.prefs.empty() ? std::string() : options.prefs + ".upload");
  };
  s.open_http = [](const Options&, std::function<bool()> reachable) {
    auto http = std::make_unique<tb::FetchHttpClient>();
    http->SetReachable(std::move(reachable));
    return http;
  };
  return s;
}

}  // namespace toybox::runtime
