// A desktop build's services: SQLite files for preferences and analytics, libcurl for HTTP.
#include <filesystem>
#include <random>

#include "runtime/services.h"
#include "services/analytics/sqlite_analytics_sink.h"
#include "services/analytics/uploader.h"
#include "services/http/curl_http_client.h"
#include "services/prefs/owner_lock.h"
#include "services/prefs/recent_writes.h"
#include "services/prefs/sqlite_prefs_store.h"

namespace toybox::runtime {

// The files SQLite keeps beside a store while it is used.
constexpr const char* kCompanions[] = {"-wal", "-shm", "-journal"};

Services DefaultServices() {
  Services s;
  s.store_files = [](const Options& options) {
    std::vector<Services::StoreFile> files;
    if (options.prefs.empty()) return files;
    auto add = [&files](const std::string& path, const std::string& what) {
      files.push_back({path, what});
      for (const char* suffix : kCompanions)
        files.push_back({path + suffix, "a companion file of " + what});
    };
    add(options.prefs, "the --prefs store");
    files.push_back({tb::OwnerLock::PathFor(options.prefs), "the lock file of the --prefs store"});
    files.push_back(
        {tb::RecentWritesPath(options.prefs), "the recent-writes file of the --prefs store"});
    const auto folder = std::filesystem::path(options.prefs).parent_path();
    add((folder / "analytics.sqlite").string(), "the analytics store");
    add((folder / "outbox.sqlite").string(), "the analytics outbox");
    return files;
  };
  s.open_prefs = [](const Options& options,
                    Services::Warn warn) -> std::unique_ptr<tb::PrefsStore> {
    if (options.prefs.empty()) return std::make_unique<tb::MemoryPrefsStore>();
    return std::make_unique<tb::SqlitePrefsStore>(options.prefs, std::move(warn));
  };
  // Beside the prefs file; none for in-memory runs.
  s.open_analytics = [](const Options& options,
                        Services::Warn warn) -> std::unique_ptr<tb::analytics::AnalyticsService> {
    if (options.prefs.empty()) return nullptr;
    const auto path = std::filesystem::path(options.prefs).parent_path() / "analytics.sqlite";
    return std::make_unique<tb::analytics::SqliteAnalyticsSink>(
        path.string(), tb::analytics::SqliteAnalyticsSink::NewSessionId(), std::move(warn));
  };
  // The outbox beside the prefs file, one per preferences file (and so one install id);
  // in memory for in-memory runs.
  s.open_uploader = [](const Options& options, tb::analytics::UploadSettings settings,
                       Services::Warn warn) -> std::unique_ptr<tb::analytics::RecordUploader> {
    std::string error;
    std::unique_ptr<tb::analytics::Outbox> outbox;
    if (options.prefs.empty()) {
      outbox = tb::analytics::MemoryOutbox(settings.outbox_capacity);
    } else {
      const auto path = std::filesystem::path(options.prefs).parent_path() / "outbox.sqlite";
      outbox = tb::analytics::SqliteOutbox(path.string(), settings.outbox_capacity, &error);
    }
    auto transport = outbox ? tb::analytics::CurlUploadTransport(&error) : nullptr;
    if (!transport) {
      warn("UPLOAD: " + error + "; analytics are not uploaded");
      return nullptr;
    }
    return std::make_unique<tb::analytics::Uploader>(std::move(settings), std::move(outbox),
                                                     std::move(transport), std::move(warn),
                                                     std::random_device{}());
  };
  s.open_http = [](const Options& options, std::function<bool()> reachable) {
    auto http = std::make_unique<tb::CurlHttpClient>();
    http->SetReachable(std::move(reachable));
    // Headless frames take almost no real time: give replies a millisecond of each frame.
    if (options.headless) http->SetPollWait(1);
    return http;
  };
  return s;
}

}  // namespace toybox::runtime
