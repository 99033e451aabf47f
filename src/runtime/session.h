// One run of the game, wired together: component types, content, world, saved preferences,
// system services, trace output and the script. Both the headless loop and a window front
// end drive it through Start and Frame.
#pragma once

#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "engine/content.h"
#include "engine/prefs.h"
#include "engine/registry.h"
#include "engine/system_services.h"
#include "engine/world.h"
#include "runtime/options.h"
#include "runtime/run_inputs.h"
#include "runtime/script.h"
#include "runtime/script_runner.h"
#include "runtime/services.h"
#include "services/ads/audience_hold.h"
#include "services/ads/main_thread_executor.h"
#include "services/ads/sandbox_ad_networks.h"
#include "services/analytics/analytics_service.h"
#include "services/analytics/upload_feed.h"
#include "services/audience/audience.h"
#include "services/http/http_client.h"

namespace toybox::runtime {

class Session {
 public:
  struct Setup {
    // Fills the registry with every component type the content may name.
    std::function<void(tb::ComponentRegistry&)> register_types;
    ScreenshotHook screenshot;
    // Offered the script's presses before the game (the front end's ad presenter).
    std::shared_ptr<Overlay> overlay;
    // Ad sandbox settings used when no --ads is given, if the file is there; empty or
    // missing: the sandbox's built-in defaults.
    std::string default_ads;
    // Where "--trace -" and untold windowless runs write the trace, and where log lines go.
    std::ostream* out = nullptr;
    std::ostream* err = nullptr;
    // Write the trace to `out` when no --trace was given (a windowless run of a
    // non-headless invocation).
    bool trace_to_out_by_default = false;
    // Where preferences, analytics and HTTP go.
    Services services = DefaultServices();
  };

  // Loads the content and opens the trace and the prefs store. On failure (bad content, a
  // scene that is not in the scene list, a trace file that cannot be written, a trace or
  // screenshot path that is one of the run's inputs) answers null and sets `error` to one
  // line; nothing has been written then.
  static std::unique_ptr<Session> Open(const Options& options, Script script, const Setup& setup,
                                       std::string* error);
  // The component types registered and the content read before Open, each when the front
  // end likes: the browser page spreads its start over tasks of its own, so that none holds
  // the page for long. Open then takes them as they are (a piece left null it makes itself).
  struct Ahead {
    std::unique_ptr<tb::ComponentRegistry> registry;  // every type, by Setup::register_types
    std::unique_ptr<tb::Content> content;             // Options::content read with it
  };
  static std::unique_ptr<Session> Open(const Options& options, Script script, const Setup& setup,
                                       Ahead ahead, std::string* error);
  ~Session();

  // Loads the start scene (a "scene" trace line at frame 0).
  // False, with the reason, when the first scene cannot be built (its file is broken).
  bool Start(std::string* error = nullptr);
  // One frame of `dt` seconds: the script's steps due at the frame's real time, then the
  // world's step. False, with one line in `error`, when a step cannot run.
  // Ends with the frame's analytics events stored, the saved preferences synced when the
  // scene changed or a pause began, and the trace flushed.
  bool Frame(double dt, std::string* error);
  // The app stops being played for a while (the window minimised or sent to the background):
  // everything saved so far is made durable. A pause of the world (a full-screen ad, the
  // consent form) does the same at the end of its frame; quitting, when the session is
  // destroyed.
  void OnPause();

  // Steps that run from now on, their "at" counted from this moment (ScriptRunner::Append).
  void Queue(Script more) { runner_->Append(std::move(more), time_); }

  tb::World& world() { return world_; }
  tb::HeadlessSystem& system() { return system_; }
  const Options& options() const { return options_; }
  const tb::Content& content() const { return *content_; }
  // Where a front end that fetches content after the start says what is still arriving.
  tb::Content& content() { return *content_; }
  bool script_finished() const { return runner_->finished(); }
  // The files this run reads: what it writes is checked against them first.
  const RunInputs& inputs() const { return inputs_; }

 private:
  Session(const Options& options, std::uint32_t seed);
  static RunInputs InputsOf(const Options& options, const std::string& ads);
  void WireTrace(std::ostream* out);
  void WireLog(std::ostream* err);
  void WirePrefs(const Services& services);
  void WireHttp(const Services& services);
  // The ad sandbox, its main-thread executor and the analytics sink (none for in-memory
  // runs, whose events still reach the trace).
  void WireAds(tb::ads::SandboxSettings settings, const Services& platform);
  // Who plays (build.json, then --audience or the page's parameter), and whether the families
  // treatment applies (a mixed audience's saved answer); false, with one line, for a setting
  // that is not an audience.
  bool ReadAudience(std::string* error);
  // The audience as the run starts: its "audience" line, the ad requests let go once the
  // treatment is known, the age screen when it must ask, the parental gate at the door.
  void BeginAudience();
  void EndFrame(bool sync_point);
  // The uploader and its feed, when a collector is set (--collector, else the content's).
  void WireUpload(const Services& platform);
  // Whether records may leave the device now: reachable, consent not waiting for an answer,
  // and an audience that uploads.
  bool UploadAllowed();
  // A scene record for the scene just loaded (pop-it's with the level it shows).
  void RecordScene();
  // The audience the run plays for, and whether it gets the families treatment.
  std::string AudienceName() const;
  bool Families();

  Options options_;
  RunInputs inputs_;
  std::ofstream trace_file_;  // outlives the world, which may still write lines
  std::unique_ptr<tb::ComponentRegistry> registry_;
  std::unique_ptr<tb::Content> content_;
  tb::HeadlessSystem system_;
  std::unique_ptr<tb::HttpClient> http_;  // outlives the world, whose requests it holds
  // Ad services outlive the world, whose frame systems and components use them.
  tb::ads::MainThreadExecutor ad_executor_;
  std::unique_ptr<tb::ads::AdSandbox> ad_sandbox_;
  std::unique_ptr<tb::ads::AudienceHold> audience_hold_;  // between the ad layer and the sandbox
  tb::audience::Audience audience_ = tb::audience::Audience::General;
  std::unique_ptr<tb::analytics::AnalyticsService> analytics_;
  // Stopped (its last post within half a second, its thread joined) after the feed has
  // handed it the last frame's records.
  std::unique_ptr<tb::analytics::RecordUploader> uploader_;
  std::unique_ptr<tb::analytics::UploadFeed> feed_;  // what the ad layer sends to, if set
  std::mutex upload_lines_mutex_;  // lines from the upload thread, logged at the frame's end
  std::vector<std::string> upload_lines_;
  tb::World world_;
  std::unique_ptr<tb::PrefsStore> store_;
  std::unique_ptr<tb::Prefs> prefs_;
  std::unique_ptr<ScriptRunner> runner_;
  int start_position_ = 0;
  bool paused_ = false;     // the world was paused at the end of the last frame
  double time_ = 0;         // real time since start-up, summed in double
  bool preparing_ = false;  // running script steps for the frame about to start
  double preparing_dt_ = 0;
};

}  // namespace toybox::runtime
