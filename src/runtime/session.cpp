#include "runtime/session.h"

#include <filesystem>
#include <utility>
#include <variant>

#include "engine/audio.h"
#include "engine/engine_components.h"
#include "engine/input.h"
#include "engine/log.h"
#include "runtime/startup_marks.h"
#include "services/ads/ad_services.h"
#include "services/audience/age_screen.h"
#include "services/audience/audience.h"
#include "services/audience/parental_gate.h"
#include "services/http/http_port.h"

namespace toybox::runtime {

namespace {

// Pop-it's scene and the saved key of the level it shows: the report's level funnel counts
// the levels started (scene records) and gone past (the key's writes while it plays).
constexpr const char* kLevelScene = "Gameplay";
constexpr const char* kLevelKey = "Level";

// The frames played before the services prepare for later work (Session::Frame).
constexpr std::uint64_t kFramesBeforePrepare = 10;

// Where a script's screenshot path lands: a relative one in the run's shots folder, never
// the working folder.
std::filesystem::path ShotPath(const std::string& folder, const std::string& path) {
  std::filesystem::path p(path);
  return p.is_relative() ? std::filesystem::path(folder) / p : p;
}

// A relative path that climbs out of the shots folder ("../x.png", "a/../../x.png"). An
// absolute path is the script's own choice, as README says.
bool LeavesShotsFolder(const std::string& path) {
  const std::filesystem::path p(path);
  if (!p.is_relative()) return false;
  int depth = 0;
  for (const auto& part : p) {
    if (part == "..") {
      if (--depth < 0) return true;
    } else if (part != "." && !part.empty()) {
      ++depth;
    }
  }
  return false;
}

// The folder (and any under it the path names) is made on first use.
ScreenshotHook UnderShotsFolder(const std::string& folder, ScreenshotHook hook) {
  if (!hook) return hook;
  return [folder, hook = std::move(hook)](tb::World& world, const std::string& path,
                                          std::string* why) {
    const std::filesystem::path p = ShotPath(folder, path);
    std::error_code ec;
    if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path(), ec);
    if (ec) {
      *why = "cannot make " + p.parent_path().string() + ": " + ec.message();
      return false;
    }
    return hook(world, p.string(), why);
  };
}

}  // namespace

Session::Session(const Options& options, std::uint32_t seed)
    : options_(options), world_(tb::World::Config{seed}) {}

Session::~Session() = default;

std::unique_ptr<Session> Session::Open(const Options& options, Script script, const Setup& setup,
                                       std::string* error) {
  return Open(options, std::move(script), setup, Ahead{}, error);
}

std::unique_ptr<Session> Session::Open(const Options& options, Script script, const Setup& setup,
                                       Ahead ahead, std::string* error) {
  std::unique_ptr<Session> s(new Session(options, options.seed.value_or(0)));

  // Nothing is written before every output has been checked against every input.
  std::string ads = options.ads;
  if (std::error_code ec; ads.empty() && !setup.default_ads.empty() &&
                          std::filesystem::is_regular_file(setup.default_ads, ec)) {
    ads = setup.default_ads;
  }
  s->inputs_ = InputsOf(options, ads);
  // The stores are written too: never over an input, never into a pipe or a device (which
  // would hold start-up for ever). Once checked they are inputs of their own for the trace
  // and the screenshots (the store's companions hold its latest writes).
  if (setup.services.store_files) {
    const auto files = setup.services.store_files(options);
    for (const Services::StoreFile& file : files) {
      if (std::string why = s->inputs_.Refusal(file.path); !why.empty()) {
        *error = "--prefs: " + file.what + " " + why;
        return nullptr;
      }
      std::error_code ec;
      const auto status = std::filesystem::symlink_status(file.path, ec);
      // A folder at the store's own name is a broken store, moved aside when it is opened.
      const bool folder_store = &file == &files.front() && std::filesystem::is_directory(status);
      if (!ec && std::filesystem::exists(status) && !folder_store &&
          !std::filesystem::is_regular_file(std::filesystem::status(file.path, ec))) {
        *error = "--prefs: " + file.what + " \"" + file.path + "\" is not a regular file";
        return nullptr;
      }
    }
    for (const Services::StoreFile& file : files) s->inputs_.Add(file.path, file.what);
  }
  if (options.trace != "-" && !options.trace.empty()) {
    std::error_code ec;
    const auto status = std::filesystem::status(options.trace, ec);
    if (!ec && std::filesystem::exists(status) && !std::filesystem::is_regular_file(status)) {
      *error = "--trace: \"" + options.trace + "\" " +
               (std::filesystem::is_directory(status) ? "is a folder, not a file"
                                                      : "is not a regular file");
      return nullptr;
    }
    if (std::string why = s->inputs_.Refusal(options.trace); !why.empty()) {
      *error = "--trace: " + why;
      return nullptr;
    }
  }
  for (const Step& step : script.steps) {
    const auto* shot = std::get_if<ScreenshotAction>(&step.action);
    if (!shot) continue;
    if (LeavesShotsFolder(shot->path)) {
      *error = "script " + options.script + ": " + Describe(step) +
               ": a relative screenshot path stays in the --shots folder (no \"..\")";
      return nullptr;
    }
    if (std::string why = s->inputs_.Refusal(ShotPath(options.shots, shot->path)); !why.empty()) {
      *error = "script " + options.script + ": " + Describe(step) + ": " + why;
      return nullptr;
    }
  }

  std::ostream* trace_out = nullptr;
  bool trace_to_out = false;
  if (options.trace == "-") {
    trace_out = setup.out;
    trace_to_out = true;
  } else if (!options.trace.empty()) {
    s->trace_file_.open(options.trace, std::ios::binary | std::ios::trunc);
    if (!s->trace_file_) {
      *error = "--trace: cannot write \"" + options.trace + "\"";
      return nullptr;
    }
    trace_out = &s->trace_file_;
  } else if (setup.trace_to_out_by_default) {
    trace_out = setup.out;
    trace_to_out = true;
  }
  s->WireTrace(trace_out);
  // A pipe reading standard output sees each line as it happens; a file gets them at the end
  // of every frame (Frame).
  s->world_.trace().SetFlushEachLine(trace_to_out);
  s->WireLog(setup.err);

  if (ahead.content && !ahead.registry) {
    *error = "content read ahead without the registry it was read with";
    return nullptr;
  }
  s->registry_ = std::move(ahead.registry);
  if (!s->registry_) {
    s->registry_ = std::make_unique<tb::ComponentRegistry>();
    if (setup.register_types) setup.register_types(*s->registry_);
  }
  s->content_ = std::move(ahead.content);
  if (!s->content_) {
    std::string content_error;
    s->content_ = tb::Content::Load(options.content, *s->registry_, &content_error);
    if (!s->content_) {
      *error = content_error;
      return nullptr;
    }
  }
  StartupMark("content read");
  tb::World& world = s->world_;
  world.SetRegistry(s->registry_.get());
  world.SetSceneSource(s->content_.get());
  if (!options.scene.empty()) {
    s->start_position_ = world.ScenePosition(options.scene);
    if (s->start_position_ < 0) {
      *error = "--scene: no scene \"" + options.scene + "\" in the scene list of " +
               options.content + "/build.json";
      return nullptr;
    }
  }
  if (world.scene_count() == 0) {
    *error = options.content + "/build.json: the scene list is empty";
    return nullptr;
  }

  s->system_.online = !options.offline;
  s->system_.SetTrace(&world.trace());
  world.SetSystem(&s->system_);
  s->WirePrefs(setup.services);
  s->WireHttp(setup.services);
  tb::InstallEngine(world);
  tb::ads::SandboxSettings ad_settings;
  if (!ads.empty()) {
    auto loaded = tb::ads::SandboxSettings::Load(ads, error);
    if (!loaded) {
      // Say where the file came from: the option, or the window's own default.
      *error = (options.ads.empty() ? "window ad settings: " : "--ads: ") + *error;
      return nullptr;
    }
    ad_settings = std::move(*loaded);
  }
  if (!s->ReadAudience(error)) return nullptr;
  s->WireAds(std::move(ad_settings), setup.services);
  s->runner_ = std::make_unique<ScriptRunner>(std::move(script), world, s->system_,
                                              UnderShotsFolder(options.shots, setup.screenshot),
                                              setup.overlay);
  return s;
}

RunInputs Session::InputsOf(const Options& options, const std::string& ads) {
  RunInputs inputs;
  inputs.Add(options.script, "the --script");
  inputs.Add(ads, options.ads.empty() ? "the window ad settings" : "the --ads settings");
  inputs.AddTree(options.content, "a content file");
  return inputs;
}

void Session::WireTrace(std::ostream* out) {
  tb::Trace& trace = world_.trace();
  trace.SetOutput(out);
  trace.SetObjects(options_.trace_objects);
  // Lines written while the script prepares a frame (a command's effects, say) carry that
  // frame's number and time, like everything else the frame brings about.
  trace.SetClock([this] {
    const tb::Clock& c = world_.clock();
    if (preparing_) {
      return std::pair<std::uint64_t, double>{c.frame + 1,
                                              c.real_time + static_cast<float>(preparing_dt_)};
    }
    return std::pair<std::uint64_t, double>{c.frame, c.real_time};
  });
}

void Session::WireLog(std::ostream* err) {
  tb::Log& log = world_.log();
  log.SetStderr(false);
  if (err) {
    log.AddSink([err](tb::LogLevel level, std::string_view text) {
      *err << '[' << tb::ToString(level) << "] " << tb::OneLine(text) << '\n';
    });
  }
  log.AddSink([this](tb::LogLevel level, std::string_view text) {
    tb::Trace& trace = world_.trace();
    if (!trace.enabled()) return;
    trace.Emit("log", {{"level", tb::ToString(level)}, {"text", text}});
  });
}

void Session::WirePrefs(const Services& services) {
  store_ = services.open_prefs
               ? services.open_prefs(
                     options_, [this](const std::string& line) { world_.log().Warning(line); })
               : nullptr;
  if (!store_) store_ = std::make_unique<tb::MemoryPrefsStore>();
  prefs_ = std::make_unique<tb::Prefs>(*store_);
  prefs_->SetObserver([this](std::string_view op, std::string_view key, const tb::PrefValue* value,
                             tb::PrefWrite write) {
    if (feed_ && op == "set" && key == kLevelKey && value &&
        world_.active_scene_name() == kLevelScene) {
      if (const auto* level = std::get_if<std::int32_t>(value))
        feed_->Record("level", kLevelScene, *level);
    }
    tb::Trace& trace = world_.trace();
    if (!trace.enabled()) return;
    nlohmann::ordered_json fields{{"op", op}, {"key", key}};
    if (value) std::visit([&fields](const auto& v) { fields["value"] = v; }, *value);
    // A line without "stored" is a committed write; the others say where it went.
    if (write == tb::PrefWrite::kLater) fields["stored"] = "later";
    if (write == tb::PrefWrite::kRunOnly) fields["stored"] = "run only";
    trace.Emit("prefs", std::move(fields));
  });
  world_.SetPrefs(prefs_.get());
}

void Session::WireHttp(const Services& services) {
  // --offline and the script's offline steps switch the device's reachability.
  http_ = services.open_http(options_, [this] { return system_.InternetReachable(); });
  http_->SetTraceHook([this](std::string_view address, std::string_view outcome) {
    world_.trace().Emit("http", {{"address", address}, {"outcome", outcome}});
  });
  tb::HttpPort::Install(world_, *http_, options_.remote_base);
}

void Session::WireAds(tb::ads::SandboxSettings settings, const Services& platform) {
  ad_sandbox_ = std::make_unique<tb::ads::AdSandbox>(std::move(settings), options_.seed.value_or(0),
                                                     [this] { return system_.online; });
  ad_executor_.Install(world_);
  ad_sandbox_->Install(world_);
  if (platform.open_analytics) {
    analytics_ = platform.open_analytics(
        options_, [this](const std::string& line) { world_.log().Warning(line); });
  }
  // Every request goes through the audience's hold: tagged, and none before the players
  // are known (BeginAudience lets them go).
  audience_hold_ = std::make_unique<tb::ads::AudienceHold>(
      ad_sandbox_->primary(), ad_sandbox_->fallback(), ad_sandbox_->consent());
  tb::ads::AdServices& services = tb::ads::Services(world_);
  services.primary = &audience_hold_->primary();
  services.fallback = &audience_hold_->fallback();
  services.consent = &audience_hold_->consent();
  WireUpload(platform);
  services.analytics =
      feed_ ? static_cast<tb::analytics::AnalyticsService*>(feed_.get()) : analytics_.get();
  services.executor = &ad_executor_;
}

void Session::WireUpload(const Services& platform) {
  const tb::Content::CollectorSetting& setting = content_->collector();
  tb::analytics::UploadSettings settings;
  settings.collector = options_.collector.value_or(setting.url);
  settings.app_key = setting.app_key;
  if (settings.collector.empty() || !platform.open_uploader) return;
  if (!settings.collector.starts_with("http://") && !settings.collector.starts_with("https://")) {
    world_.log().Warning(
        "UPLOAD: the content's collector is not an http(s) address; "
        "analytics are not uploaded");
    return;
  }
  uploader_ =
      platform.open_uploader(options_, std::move(settings), [this](const std::string& line) {
        std::lock_guard lock(upload_lines_mutex_);
        upload_lines_.push_back(line);
      });
  if (!uploader_) return;
  std::string session = analytics_ ? analytics_->SessionTag() : std::string();
  if (session.empty()) session = tb::analytics::NewSessionTag();
  feed_ = std::make_unique<tb::analytics::UploadFeed>(analytics_.get(), *uploader_, session,
                                                      system_.VersionText(), AudienceName());
  uploader_->SetAllowed(UploadAllowed());
}

void Session::RecordScene() {
  const std::string& name = world_.active_scene_name();
  feed_->Record("scene", name, name == kLevelScene ? prefs_->GetInt(kLevelKey, 1) : 0);
}

std::string Session::AudienceName() const {
  return tb::audience::ToString(audience_);
}
// A mixed audience whose answer is not in yet counts as getting the families treatment.
bool Session::Families() {
  return tb::audience::Families(world_);
}

bool Session::UploadAllowed() {
  if (!system_.InternetReachable()) return false;
  if (Families() && !content_->collector().children) return false;
  // A consent the player has yet to answer holds everything back until the answer.
  return ad_sandbox_->consent().GetConsentStatus() != tb::ads::ConsentStatus::Required;
}

bool Session::ReadAudience(std::string* error) {
  namespace au = tb::audience;
  if (const nlohmann::json* set = content_->BuildSetting("audience")) {
    const auto parsed =
        set->is_string() ? au::ParseAudience(set->get<std::string>()) : std::nullopt;
    if (!parsed) {
      *error = options_.content +
               "/build.json: audience: expected \"general\", \"children\" or \"mixed\"";
      return false;
    }
    audience_ = *parsed;
  }
  if (!options_.audience.empty()) {
    const auto asked = au::ParseAudience(options_.audience);
    if (!options_.audience_may_only_raise) {
      if (!asked) {
        *error = "--audience: expected general, children or mixed";
        return false;
      }
      audience_ = *asked;
    } else if (asked && au::Protection(*asked) >= au::Protection(audience_)) {
      // A page's address is anyone's to edit: it may ask for more protection, never less.
      audience_ = *asked;
    } else {
      world_.log().Warning("AUDIENCE: \"" + options_.audience +
                           "\" not taken: the build plays for " + au::ToString(audience_) +
                           ", and a page may only raise that");
    }
  }
  std::optional<bool> families;
  switch (audience_) {
    case au::Audience::General:
      families = false;
      break;
    case au::Audience::Children:
      families = true;
      break;
    case au::Audience::Mixed:
      if (const std::int32_t kept = world_.prefs().GetInt(au::kAgeAnswerKey, -1);
          kept == 0 || kept == 1) {
        families = kept == 1;
      }
      break;
  }
  au::Begin(world_, audience_, families);
  return true;
}

void Session::BeginAudience() {
  namespace au = tb::audience;
  au::Announce(world_);
  au::WhenKnown(world_, [this](bool f) { audience_hold_->Release(au::TagsFor(f)); });
  if (!au::State(world_).families) au::AskAge(world_);
  au::InstallGate(world_);
}

bool Session::Start(std::string* error) {
  BeginAudience();
  // The sound is on or off from the first frame, as the player last left it.
  tb::RestoreMuted(world_);
  world_.LoadSceneNow(start_position_);
  if (world_.content_error().empty()) {
    if (feed_) RecordScene();
    return true;
  }
  if (error) *error = world_.content_error();
  return false;
}

bool Session::Frame(double dt, std::string* error) {
  preparing_ = true;
  preparing_dt_ = dt;
  const bool ok = runner_->BeforeFrame(time_ + dt, error);
  // Replies that arrived since the last frame; the sequences waiting on them go on in
  // this frame's step.
  if (ok) http_->Poll();
  preparing_ = false;
  if (!ok) return false;
  const std::uint64_t scene_loads = world_.scene_loads();
  world_.Step(static_cast<float>(dt));
  time_ += dt;
  // A pause may begin anywhere (an ad shown between frames, or inside this one).
  const bool pause_began = world_.paused() && !paused_;
  paused_ = world_.paused();
  if (feed_ && world_.scene_loads() != scene_loads) RecordScene();
  if (feed_ && pause_began) uploader_->SendSoon();
  EndFrame(world_.scene_loads() != scene_loads || pause_began);
  // Scene files are read when first needed: a broken one met now is bad content, as it
  // would have been at start-up.
  if (!world_.content_error().empty()) {
    *error = world_.content_error();
    return false;
  }
  // Start-up is over once the first frames are out: the HTTP client may get ready for
  // its first request now, beside the frames rather than in one of them.
  if (world_.clock().frame == kFramesBeforePrepare) http_->Prepare();
  if (options_.trace_frames) {
    // Proof that a frame went by, and of the pointer it used: a tool driving a real window
    // paces its input by these lines, however slow the frames are.
    const tb::Input& input = world_.input();
    world_.trace().Emit(
        "frame", {{"pointer", {input.position().x, input.position().y}}, {"held", input.held()}});
  }
  world_.trace().Flush();
  return true;
}

void Session::EndFrame(bool sync_point) {
  // The frame's analytics events go in as one transaction; then, with the frame's writes all
  // committed, the trace lines that tell of them go out. A scene change and the start of a
  // pause (a full-screen ad, the consent form) are natural points to make the saved
  // preferences survive a power loss as well (off the frame loop).
  if (feed_) {
    // Players under the families treatment upload only where the content allows it; where
    // it does not, nothing of theirs is even kept for upload. (A mixed audience's players
    // whose answer is awaited keep theirs, unsent, until it is in.)
    feed_->SetKeeping(!tb::audience::State(world_).families.value_or(false) ||
                      content_->collector().children);
    uploader_->SetAllowed(UploadAllowed());
    feed_->Flush();
    std::vector<std::string> lines;
    {
      std::lock_guard lock(upload_lines_mutex_);
      lines.swap(upload_lines_);
    }
    for (const std::string& line : lines) world_.log().Warning(line);
  } else if (analytics_) {
    analytics_->Flush();
  }
  prefs_->Settle();
  if (sync_point) prefs_->Sync();
}

void Session::OnPause() {
  if (feed_) {
    feed_->Flush();
    uploader_->SendSoon();
  } else if (analytics_) {
    analytics_->Flush();
  }
  prefs_->Sync();
  world_.trace().Flush();
}

}  // namespace toybox::runtime
