/*
 * Simulates both ad networks and the consent service inside the world, with outcomes drawn from
 * the settings and a seeded generator. The three services share one Impl: a request puts its
 * answer on a timer there, and a show puts a cover on the screen or waits behind the one already
 * there. One frame system drives it: it runs the timers due, closes covers whose time is up,
 * starts a waiting show, then publishes the screen state and sets the pause. Install must come
 * before answers can arrive, since nothing else runs the timers. It also brings back the consent
 * answer kept from an earlier launch.
 */
#include "services/ads/sandbox_ad_networks.h"

#include <algorithm>
#include <set>
#include <utility>

#include "engine/world.h"
#include "services/ads/call_if_set.h"

namespace tb::ads {
namespace {

const char* BannerFormat(AdSize size) {
  // Sizes other than the medium rectangle are traced under the one name "banner".
  return size == AdSize::MediumRectangle() ? "medium_rectangle" : "banner";
}

}  // namespace

// What is on screen full size, and what to do as it moves along.
struct Showing {
  std::string network, format, unit;
  double closable_at = 0;    // real time when the countdown has run out
  bool early_close = false;  // may be closed before the countdown ends (rewarded: skipping)
  std::function<void()> on_click;
  // `watched` is true when the countdown had run out at the close; only then does a rewarded ad
  // pay.
  std::function<void(bool watched)> on_close;
  double shown_at = 0;  // real time when it came on screen
};

// Where the consent service keeps the player's answer between launches. The sandbox's own
// key: nothing of the game reads or writes it.
constexpr const char* kConsentKey = "SandboxConsentStatus";

// State shared by the three services, which it owns along with their timers; a timer may therefore
// keep a plain pointer to its service. Banners, ads and forms handed to the game hold a reference
// to it, so they must not be used once the sandbox is gone.
struct AdSandbox::Impl {
  SandboxSettings settings;
  std::mt19937 dice;
  std::function<bool()> online;
  World* world = nullptr;

  struct Timer {
    double due;
    // Order of asking; it settles which of two timers due at the same time runs first.
    std::uint64_t seq;
    std::function<void()> run;
  };
  std::vector<Timer> timers;
  std::uint64_t seq = 0;

  // Weak, because the game owns its views: one it lets go leaves the screen at the next Publish.
  std::vector<std::weak_ptr<class SandboxBanner>> banners;
  std::optional<Showing> showing;
  struct Dialog {
    ConsentForm::ShowCallback done;
    double auto_answer_at = 0;
    double shown_at = 0;
  };
  std::uint64_t covers_shown = 0;  // full-screen ads and forms put on screen so far
  std::optional<Dialog> dialog;
  // A show asked for while something covers the screen waits for the cover to go: one per
  // format (a newer ask replaces it), dropped when the scene that asked is unloaded first.
  struct Waiting {
    std::string kind;         // the format, or "consent_form"
    std::uint64_t scene = 0;  // World::scene_loads() when asked
    std::function<void()> start;
    std::function<void()> drop;
  };
  std::vector<Waiting> waiting;
  ConsentStatus consent_status = ConsentStatus::NotRequired;
  // Each network's request tags (set by the game before its requests).
  RequestTags primary_tags, fallback_tags;
  // The last consent update said the player is under the age of consent: as a consent
  // service does, it then asks for nothing (status NotRequired, no form).
  bool under_age_of_consent = false;
  // Units ready to show. A set, so loading a unit twice before showing it still gives one show.
  std::set<std::string> fallback_loaded;

  std::unique_ptr<PrimaryAdNetwork> primary;
  std::unique_ptr<FallbackAdNetwork> fallback;
  std::unique_ptr<ConsentService> consent;

  // Stays at zero until Install gives a world, so a request made earlier counts its latency from
  // the zero of the world's clock.
  double now() const { return world ? world->clock().real_time : 0.0; }
  // Even with zero seconds `run` is not called from here: it waits for the next Run. A timer added
  // by a running timer waits for the following frame, as Run has already taken out its due ones.
  void After(double seconds, std::function<void()> run) {
    timers.push_back({now() + seconds, seq++, std::move(run)});
  }
  bool Roll(double chance) {
    // The draw lies in [0, 1), so a chance of 0 never succeeds and 1 always does. Each call uses
    // up a draw: adding or skipping one shifts every later outcome for the same seed.
    return std::uniform_real_distribution<double>(0.0, 1.0)(dice) < chance;
  }
  void Trace(std::string_view network, std::string_view format, std::string_view unit,
             std::string_view step) {
    if (!world || !world->trace().enabled()) return;
    world->trace().Emit("ad",
                        {{"network", network}, {"format", format}, {"unit", unit}, {"step", step}});
  }
  // A request leaving for a network says what it was tagged with.
  void TraceLoad(std::string_view network, std::string_view format, std::string_view unit,
                 const RequestTags& tags) {
    if (!world || !world->trace().enabled()) return;
    world->trace().Emit("ad", {{"network", network},
                               {"format", format},
                               {"unit", unit},
                               {"step", "load"},
                               {"child_directed", tags.child_directed},
                               {"under_age_of_consent", tags.under_age_of_consent}});
  }
  // A full-screen ad or the consent form is on screen.
  bool Covered() const { return showing.has_value() || dialog.has_value(); }
  // Puts an ad on screen (nothing covers it: callers wait first).
  void Begin(Showing s) {
    s.shown_at = now();
    // Counted from here, not from when the game asked, so a show that waited still gets its full
    // countdown.
    s.closable_at = s.shown_at + settings.full_screen_seconds;
    showing = std::move(s);
    ++covers_shown;
  }
  // `kind` is compared as text whichever network asks, so two networks using the same format name
  // share one place. A replacement goes to the back: with interstitial and rewarded waiting, a new
  // interstitial ask leaves rewarded first, interstitial second.
  void Wait(std::string kind, std::function<void()> start, std::function<void()> drop) {
    for (auto it = waiting.begin(); it != waiting.end(); ++it) {
      if (it->kind != kind) continue;
      Waiting old = std::move(*it);
      waiting.erase(it);
      old.drop();
      // The erase has made `it` invalid, and there is at most one entry of a kind, so the search
      // must stop here.
      break;
    }
    waiting.push_back(
        {std::move(kind), world ? world->scene_loads() : 0, std::move(start), std::move(drop)});
  }
  // Drops the waiting shows of scenes that have gone; once nothing covers the screen,
  // starts the longest-waiting one.
  void ReleaseWaiting() {
    const std::uint64_t scene = world ? world->scene_loads() : 0;
    for (std::size_t i = 0; i < waiting.size();) {
      if (waiting[i].scene == scene) {
        ++i;
        continue;
      }
      // Taken out before `drop` runs; `i` stays put, as the next entry has moved into its place.
      Waiting old = std::move(waiting[i]);
      waiting.erase(waiting.begin() + static_cast<std::ptrdiff_t>(i));
      old.drop();
    }
    // Stale shows are dropped even under a cover, but a start needs a free screen.
    if (Covered() || waiting.empty()) return;
    Waiting next = std::move(waiting.front());
    waiting.erase(waiting.begin());
    // One start per call, since it normally covers the screen. If that show fails instead, the
    // next in line gets its turn on the following frame.
    next.start();
  }
  void Close() {
    if (!showing) return;
    // With full_screen_seconds at 5, an ad shown at 10 is closable at 15. A close at 12 is ignored
    // for an interstitial, ends a rewarded ad with `watched` false, and at 15 either one closes
    // with `watched` true.
    const bool watched = now() >= showing->closable_at;
    if (!watched && !showing->early_close) return;
    Showing s = std::move(*showing);
    // Cleared before the callback, so a handler that shows another ad on close finds the screen
    // free instead of waiting behind the ad just closed.
    showing.reset();
    CallIfSet(s.on_close, watched);
  }
  void Answer(bool agree) {
    if (!dialog) return;
    // Taken out before the dialog goes, for the same reason as in Close: the callback may put
    // something new on screen. It runs last, so it already reads the new status.
    auto done = std::move(dialog->done);
    dialog.reset();
    // Either answer is a choice made: consent is obtained (granted or refused).
    (void)agree;
    consent_status = ConsentStatus::Obtained;
    // Kept as a real consent service keeps it: the next launch starts answered.
    if (world) world->prefs().SetInt(kConsentKey, static_cast<std::int32_t>(consent_status));
    Trace("consent", "form", "", "answered");
    CallIfSet(done, std::nullopt);
  }
  void Run();
  void Publish();
};

// ---------------------------------------------------------------- primary network

class SandboxBanner final : public BannerView, public std::enable_shared_from_this<SandboxBanner> {
 public:
  SandboxBanner(AdSandbox::Impl& impl, std::string unit, AdSize size, BannerPosition position)
      : impl_(impl), unit(std::move(unit)), size(size), position(position) {}

  AdSandbox::Impl& impl_;
  std::string unit;
  AdSize size;
  BannerPosition position;
  bool visible = true;
  bool filled = false;
  // The current fill has been counted; each new fill clears it, so an ad earns one impression
  // however often the view is hidden and shown.
  bool impressed = false;
  std::optional<ResponseInfo> response;

  // Whether the load fills is settled now, by the connection and the draw at the time of asking;
  // the timer only delivers the result. Offline, the draw is skipped.
  void LoadAd(const AdRequest&) override {
    impl_.TraceLoad("primary", BannerFormat(size), unit, impl_.primary_tags);
    const UnitSettings& u = impl_.settings.Unit(unit);
    const bool fills = impl_.online() && impl_.Roll(u.fill);
    // The pending load doesn't keep the view alive: if the game lets it go first, neither event
    // comes. shared_from_this needs the view to be owned by a shared_ptr, as CreateBannerView
    // makes it.
    std::weak_ptr<SandboxBanner> weak = shared_from_this();
    impl_.After(u.latency, [weak, fills] {
      auto self = weak.lock();
      if (!self) return;
      if (fills) {
        self->filled = true;
        self->impressed = false;
        // In place before the loaded event, so its handler can read the response.
        self->response = ResponseInfo{"sandbox banner " + self->unit};
        self->Trace("loaded");
        CallIfSet(self->events.OnBannerAdLoaded);
        // Checked after the handler, which may have hidden the view; the impression then waits for
        // the next Show. If the handler called Show itself, `impressed` stops a second count.
        if (self->visible) self->Impression();
      } else {
        // `filled` and `response` stay as they were, so a failed refresh leaves an earlier ad on
        // screen.
        self->Trace("failed");
        CallIfSet(self->events.OnBannerAdLoadFailed, AdError{"No fill."});
      }
    });
  }
  void Show() override {
    visible = true;
    Trace("show");
    if (filled) Impression();
  }
  void Hide() override {
    // Hiding a hidden view again leaves no trace.
    if (visible) Trace("hide");
    visible = false;
  }
  void SetPosition(BannerPosition p) override {
    position = p;
    Trace("position");
  }
  std::optional<ResponseInfo> GetResponseInfo() const override { return response; }

 private:
  void Trace(std::string_view step) { impl_.Trace("primary", BannerFormat(size), unit, step); }
  void Impression() {
    if (impressed) return;
    // Set before the events, so a handler that calls Show doesn't count the same ad twice.
    impressed = true;
    Trace("impression");
    CallIfSet(events.OnAdImpressionRecorded);
    Trace("paid");
    CallIfSet(events.OnAdPaid, AdValue{1200, "USD"});
  }
};

// The callbacks of a show hold a shared pointer to the ad, so it lives until its last event even
// if the game lets go of it as soon as it is shown. It must therefore be owned by a shared_ptr.
class SandboxFullScreenAd final : public FullScreenAd,
                                  public std::enable_shared_from_this<SandboxFullScreenAd> {
 public:
  SandboxFullScreenAd(AdSandbox::Impl& impl, AdFormat format, std::string unit)
      : impl_(impl), format_(format), unit_(std::move(unit)) {}

  AdFormat format() const override { return format_; }
  bool CanShowAd() const override { return can_show_; }
  void Destroy() override {
    can_show_ = false;
    Trace("destroy");
  }
  std::optional<ResponseInfo> GetResponseInfo() const override {
    return ResponseInfo{"sandbox " + std::string(ToString(format_)) + " " + unit_};
  }

  void Show(std::function<void(const Reward&)> earned) override {
    Trace("show");
    auto self = shared_from_this();
    if (!can_show_) return;
    // Spent at the ask, not at the opening, so an ad that is already waiting can't be queued a
    // second time.
    can_show_ = false;
    if (!impl_.Covered()) {
      Present(std::move(earned));
      return;
    }
    Trace("waiting");
    impl_.Wait(
        ToString(format_), [self, earned] { self->Present(earned); },
        [self] {
          self->can_show_ = true;  // never shown: still the player's to see later
          self->Trace("dropped");
        });
  }

 private:
  // Puts the ad on screen or fails by a draw. Either way its events come from a timer, never from
  // inside the game's own Show call.
  void Present(std::function<void(const Reward&)> earned) {
    auto self = shared_from_this();
    const bool fails = impl_.Roll(impl_.settings.Unit(unit_).show_failure);
    const bool rewarded =
        format_ == AdFormat::Rewarded || format_ == AdFormat::RewardedInterstitial;
    // The zero is a placeholder for closable_at, which Begin fills in; `rewarded` goes in as
    // early_close, so only the rewarded formats can be skipped.
    Showing s{"primary",
              ToString(format_),
              unit_,
              0,
              rewarded,
              [self] {
                self->Trace("clicked");
                CallIfSet(self->events.OnAdClicked);
              },
              [self, earned, rewarded](bool watched) {
                // The reward comes before the closed event, so a closed handler already knows
                // whether it was earned. A skipped ad reports only the close.
                if (rewarded && watched) {
                  self->Trace("reward");
                  CallIfSet(earned, Reward{10.0, "coins"});
                }
                self->Trace("closed");
                CallIfSet(self->events.OnAdFullScreenContentClosed);
              }};
    // The cover never begins, so the game isn't paused and no closed event follows.
    if (fails) {
      impl_.After(0, [self] {
        self->Trace("failed_to_open");
        CallIfSet(self->events.OnAdFullScreenContentFailed, AdError{"The ad failed to show."});
      });
      return;
    }
    impl_.Begin(std::move(s));
    impl_.After(0, [self] {
      self->Trace("opened");
      CallIfSet(self->events.OnAdFullScreenContentOpened);
      self->Trace("impression");
      CallIfSet(self->events.OnAdImpressionRecorded);
      self->Trace("paid");
      CallIfSet(self->events.OnAdPaid, AdValue{25000, "USD"});
    });
  }

  void Trace(std::string_view step) { impl_.Trace("primary", ToString(format_), unit_, step); }

  AdSandbox::Impl& impl_;
  AdFormat format_;
  std::string unit_;
  bool can_show_ = true;
};

class SandboxPrimary final : public PrimaryAdNetwork {
 public:
  explicit SandboxPrimary(AdSandbox::Impl& impl) : impl_(impl) {}

  void Initialize(InitCallback done) override {
    impl_.Trace("primary", "", "", "initialize");
    // Capturing `this` holds because Impl owns both this network and the timers.
    impl_.After(impl_.settings.init_latency, [this, done] {
      InitializationStatus status;
      for (const auto& [name, ready] : impl_.settings.adapters)
        status.adapters.push_back(
            {name, {ready ? AdapterState::Ready : AdapterState::NotReady, ready ? "Ready" : ""}});
      impl_.Trace("primary", "", "", "initialized");
      CallIfSet(done, status);
    });
  }
  void SetRequestTags(const RequestTags& tags) override { impl_.primary_tags = tags; }
  std::shared_ptr<BannerView> CreateBannerView(const std::string& unit, AdSize size,
                                               BannerPosition position) override {
    auto view = std::make_shared<SandboxBanner>(impl_, unit, size, position);
    // Registered for Publish; the returned pointer is the owning one.
    impl_.banners.push_back(view);
    return view;
  }
  void Load(AdFormat format, const std::string& unit, const AdRequest&,
            LoadCallback done) override {
    impl_.TraceLoad("primary", ToString(format), unit, impl_.primary_tags);
    const UnitSettings& u = impl_.settings.Unit(unit);
    const bool fills = impl_.online() && impl_.Roll(u.fill);
    // `unit` is copied, since the caller's string may be gone when the timer runs; the fill was
    // settled above, as for banners.
    impl_.After(u.latency, [this, format, unit, fills, done] {
      if (fills) {
        impl_.Trace("primary", ToString(format), unit, "loaded");
        CallIfSet(done, std::make_shared<SandboxFullScreenAd>(impl_, format, unit), std::nullopt);
      } else {
        impl_.Trace("primary", ToString(format), unit, "failed");
        CallIfSet(done, nullptr, AdError{impl_.online() ? "No fill." : "Network error."});
      }
    });
  }
  Reachability GetReachability() const override {
    // Being offline overrides the kind of connection in the settings.
    return impl_.online() ? impl_.settings.reachability : Reachability::NotReachable;
  }
  std::string TestUnitId(AdFormat format) const override {
    auto it = impl_.settings.test_units.find(ToString(format));
    // A format without a test unit in the settings gets a made-up one, built from its name.
    return it != impl_.settings.test_units.end() ? it->second
                                                 : std::string("sandbox-test-") + ToString(format);
  }

 private:
  AdSandbox::Impl& impl_;
};

// ---------------------------------------------------------------- fallback network

class SandboxFallback final : public FallbackAdNetwork {
 public:
  explicit SandboxFallback(AdSandbox::Impl& impl) : impl_(impl) {}

  // The test mode is ignored. An empty game identifier fails even when the settings say
  // initialization succeeds. Unlike the primary network's callbacks, listeners here are called
  // unchecked, so they must not be null.
  void Initialize(const std::string& game_id, bool,
                  std::shared_ptr<FallbackInitializationListener> listener) override {
    impl_.Trace("fallback", "", game_id, "initialize");
    impl_.After(impl_.settings.fallback_init_latency, [this, game_id, listener] {
      if (impl_.settings.fallback_init_fails || game_id.empty()) {
        impl_.Trace("fallback", "", game_id, "failed");
        listener->OnInitializationFailed(FallbackError::InternalError, game_id.empty()
                                                                           ? "No game identifier."
                                                                           : "Sandbox refused.");
      } else {
        impl_.Trace("fallback", "", game_id, "initialized");
        listener->OnInitializationComplete();
      }
    });
  }
  void SetRequestTags(const RequestTags& tags) override { impl_.fallback_tags = tags; }
  void Load(const std::string& unit, std::shared_ptr<FallbackLoadListener> listener) override {
    impl_.TraceLoad("fallback", Format(unit), unit, impl_.fallback_tags);
    const UnitSettings& u = impl_.settings.Unit(unit);
    const bool fills = impl_.online() && impl_.Roll(u.fill);
    impl_.After(u.latency, [this, unit, fills, listener] {
      if (fills) {
        // Marked before the listener hears of it, so a show from inside OnAdLoaded finds the unit
        // ready.
        impl_.fallback_loaded.insert(unit);
        Trace(unit, "loaded");
        listener->OnAdLoaded(unit);
      } else {
        Trace(unit, "failed");
        listener->OnFailedToLoad(unit, FallbackError::NoFill, "No fill.");
      }
    });
  }
  void Show(const std::string& unit, std::shared_ptr<FallbackShowListener> listener) override {
    Trace(unit, "show");
    const bool loaded = impl_.fallback_loaded.count(unit) > 0;
    // A unit that isn't loaded needs no free screen: Present only reports the failure, so it has
    // no reason to wait.
    if (!loaded || !impl_.Covered()) {
      Present(unit, listener);
      return;
    }
    impl_.fallback_loaded.erase(unit);  // taken by the waiting show
    Trace(unit, "waiting");
    impl_.Wait(
        Format(unit),
        [this, unit, listener] {
          // Put back first, because Present looks the unit up again and would otherwise report it
          // as not loaded.
          impl_.fallback_loaded.insert(unit);
          Present(unit, listener);
        },
        [this, unit] {
          impl_.fallback_loaded.insert(unit);
          Trace(unit, "dropped");
        });
  }

 private:
  void Present(const std::string& unit, const std::shared_ptr<FallbackShowListener>& listener) {
    const bool loaded = impl_.fallback_loaded.count(unit) > 0;
    // Only a loaded unit uses up a draw.
    const bool fails = loaded && impl_.Roll(impl_.settings.Unit(unit).show_failure);
    const bool rewarded = Format(unit) == "rewarded";
    Showing s{"fallback",
              Format(unit),
              unit,
              0,
              rewarded,
              [this, unit, listener] {
                Trace(unit, "clicked");
                listener->OnShowClick(unit);
              },
              [this, unit, listener](bool watched) {
                Trace(unit, watched ? "completed" : "skipped");
                // The fallback network has no reward event; the completion state tells the game
                // whether to pay. Skipped can only come from the rewarded format, as Close refuses
                // to end others before their countdown.
                listener->OnShowComplete(
                    unit, watched ? ShowCompletionState::Completed : ShowCompletionState::Skipped);
              }};
    if (!loaded || fails) {
      const FallbackError error =
          !loaded ? FallbackError::NotReady : FallbackError::VideoPlayerError;
      const std::string why = !loaded ? "Ad not loaded." : "The ad could not be played.";
      impl_.After(0, [this, unit, listener, error, why] {
        Trace(unit, "show_failed");
        listener->OnShowFailure(unit, error, why);
      });
      return;
    }
    impl_.Begin(std::move(s));
    // Used up only once it is on screen, so a unit whose playback failed stays loaded and may be
    // shown again.
    impl_.fallback_loaded.erase(unit);
    impl_.After(0, [this, unit, listener] {
      Trace(unit, "opened");
      listener->OnShowStart(unit);
    });
  }

  std::string Format(const std::string& unit) const {
    const std::string& f = impl_.settings.Unit(unit).format;
    // Units without a format in the settings thus share one waiting place and can't be skipped.
    return f.empty() ? "full_screen" : f;
  }
  void Trace(const std::string& unit, std::string_view step) {
    impl_.Trace("fallback", Format(unit), unit, step);
  }
  AdSandbox::Impl& impl_;
};

// ---------------------------------------------------------------- consent service

class SandboxConsentForm final : public ConsentForm {
 public:
  explicit SandboxConsentForm(AdSandbox::Impl& impl) : impl_(impl) {}
  void Show(ShowCallback done) override {
    impl_.Trace("consent", "form", "", "form_show");
    if (!impl_.Covered()) {
      Present(std::move(done));
      return;
    }
    impl_.Trace("consent", "form", "", "form_waiting");
    // The waiting callbacks hold Impl rather than `this`: the game may let the form go while it
    // waits, and Impl outlives it.
    AdSandbox::Impl& impl = impl_;
    impl_.Wait(
        "consent_form", [&impl, done] { Present(impl, done); },
        [&impl] { impl.Trace("consent", "form", "", "form_dropped"); });
  }

 private:
  void Present(ShowCallback done) { Present(impl_, std::move(done)); }
  static void Present(AdSandbox::Impl& impl, ShowCallback done) {
    // The form's automatic answer uses the same length as a full-screen ad's countdown.
    impl.dialog = AdSandbox::Impl::Dialog{
        std::move(done), impl.now() + impl.settings.full_screen_seconds, impl.now()};
    ++impl.covers_shown;
  }

  AdSandbox::Impl& impl_;
};

class SandboxConsent final : public ConsentService {
 public:
  explicit SandboxConsent(AdSandbox::Impl& impl) : impl_(impl) {}
  void Update(const ConsentRequestParameters& parameters, UpdateCallback done) override {
    impl_.Trace("consent", "", "", "update");
    // Takes effect at once, so the form's availability and the status follow the new tag even
    // before `done` comes.
    impl_.under_age_of_consent = parameters.tag_for_under_age_of_consent;
    impl_.After(impl_.settings.consent_latency, [this, done] {
      impl_.Trace("consent", "", "", "updated");
      // An error in the settings wins over a missing network. The connection is checked when the
      // answer arrives, not when the update was asked for as with ad loads.
      if (!impl_.settings.consent_update_error.empty()) {
        CallIfSet(done, FormError{1, impl_.settings.consent_update_error});
      } else if (!impl_.online()) {
        CallIfSet(done, FormError{2, "Error making request: no network."});
      } else {
        CallIfSet(done, std::nullopt);
      }
    });
  }
  bool IsConsentFormAvailable() const override {
    return impl_.settings.consent_form_available && !impl_.under_age_of_consent;
  }
  ConsentStatus GetConsentStatus() const override {
    // The tag only hides the stored status; a later update without it brings the player's earlier
    // answer back.
    return impl_.under_age_of_consent ? ConsentStatus::NotRequired : impl_.consent_status;
  }
  void LoadConsentForm(LoadCallback done) override {
    impl_.Trace("consent", "form", "", "form_load");
    impl_.After(impl_.settings.consent_latency, [this, done] {
      impl_.Trace("consent", "form", "", "form_loaded");
      CallIfSet(done, std::make_shared<SandboxConsentForm>(impl_), std::nullopt);
    });
  }

 private:
  AdSandbox::Impl& impl_;
};

// ---------------------------------------------------------------- the frame system

void AdSandbox::Impl::Run() {
  // One reading of the clock decides which timers and automatic closes are due this frame. The
  // steps below go in order: answers first, then closes, then the next waiting show, so a cover
  // that goes can be followed by another in the same frame and Publish shows the result.
  const double t = now();
  std::vector<Timer> due;
  // Moves the timers still to come to the front and the due ones, those due exactly at `t`
  // included, to the back. They leave the list before any runs, since a callback may add timers
  // and reallocate the vector.
  auto split = std::stable_partition(timers.begin(), timers.end(),
                                     [t](const Timer& x) { return x.due > t; });
  due.assign(std::make_move_iterator(split), std::make_move_iterator(timers.end()));
  timers.erase(split, timers.end());
  // By time, then by order of asking: at 2.0, timers due at 2.0 (seq 5), 1.5 (seq 7) and 2.0 (seq
  // 3) run as seq 7, 3, 5.
  std::sort(due.begin(), due.end(), [](const Timer& a, const Timer& b) {
    return a.due != b.due ? a.due < b.due : a.seq < b.seq;
  });
  for (auto& d : due) d.run();
  if (settings.auto_close) {
    // Closes only when the countdown is over, so an ad closed this way counts as watched and a
    // rewarded one pays.
    if (showing && t >= showing->closable_at) Close();
    if (dialog && t >= dialog->auto_answer_at) Answer(true);
  }
  ReleaseWaiting();
  Publish();
  // A phone pauses the app while a full-screen ad covers it. Set here, after the game's
  // updates of this frame, so the pause brackets exactly the frames the cover is on screen.
  // The consent form only keeps the game's input: start-up (the splash's timers, the ad
  // layer) goes on under it, as it would beside a consent service's own dialog.
  world->SetPaused(showing.has_value());
  world->SetInputBlocked("consent form", dialog.has_value());
}

void AdSandbox::Impl::Publish() {
  // The screen state is rebuilt each frame rather than updated, so nothing of a closed cover or a
  // released view lingers.
  AdScreen& screen = Screen(*world);
  screen.banners.clear();
  banners.erase(
      std::remove_if(banners.begin(), banners.end(), [](const auto& w) { return w.expired(); }),
      banners.end());
  for (const auto& weak : banners) {
    auto b = weak.lock();
    // Views still without an ad are listed too, with `filled` telling them apart.
    if (b && b->visible) screen.banners.push_back({b->unit, b->size, b->position, b->filled});
  }
  screen.full_screen.reset();
  if (showing) {
    // Kept from going below zero: closable at 15, it is 3 at 12, and 0 at 16.2, when any format
    // may be closed.
    const double left = std::max(0.0, showing->closable_at - now());
    screen.full_screen = AdScreen::FullScreen{
        showing->network, showing->format, showing->unit, left, left <= 0 || showing->early_close,
        showing->shown_at};
  }
  screen.consent.reset();
  if (dialog) screen.consent = AdScreen::ConsentDialog{ToString(consent_status), dialog->shown_at};
  screen.covers_shown = covers_shown;
  // These three callbacks point into Impl, so the screen must not call them after the sandbox is
  // gone.
  screen.close = [this] { Close(); };
  screen.click = [this] {
    if (showing) CallIfSet(showing->on_click);
  };
  screen.answer = [this](bool agree) { Answer(agree); };
}

namespace {
class SandboxSystem final : public FrameSystem {
 public:
  explicit SandboxSystem(AdSandbox::Impl& impl) : impl_(impl) {}
  void Run(World&) override { impl_.Run(); }
  // The stand-in is the phone and its ad SDKs: its countdowns and answers go on while the
  // game is paused under its ads.
  bool RunsWhilePaused() const override { return true; }

 private:
  AdSandbox::Impl& impl_;
};
}  // namespace

AdSandbox::AdSandbox(SandboxSettings settings, std::uint32_t seed, std::function<bool()> online)
    : impl_(std::make_unique<Impl>()) {
  impl_->settings = std::move(settings);
  // A seed in the settings wins over the one passed in: 7 there and 42 here seeds with 7.
  impl_->dice.seed(impl_->settings.seed.value_or(seed));
  // `online` is called without a check elsewhere, so an empty one is replaced by an answer of
  // always connected.
  impl_->online = online ? std::move(online) : [] { return true; };
  impl_->consent_status = impl_->settings.consent_status;
  impl_->primary = std::make_unique<SandboxPrimary>(*impl_);
  impl_->fallback = std::make_unique<SandboxFallback>(*impl_);
  impl_->consent = std::make_unique<SandboxConsent>(*impl_);
}

// Defined here, where Impl is a complete type; the unique_ptr could not delete it from the header.
AdSandbox::~AdSandbox() = default;

// The frame system added here refers to Impl, so the sandbox must outlive the world's frames.
void AdSandbox::Install(World& world) {
  impl_->world = &world;
  const std::int32_t kept = world.prefs().GetInt(kConsentKey, -1);
  // A kept answer replaces the status from the settings. Values outside the enum are ignored: 3
  // gives Obtained, while 4, or the -1 that means nothing was kept, leaves the setting in place.
  if (kept >= static_cast<std::int32_t>(ConsentStatus::Unknown) &&
      kept <= static_cast<std::int32_t>(ConsentStatus::Obtained)) {
    impl_->consent_status = static_cast<ConsentStatus>(kept);
  }
  world.AddSystem(Phase::Tweens, std::make_unique<SandboxSystem>(*impl_));
}

PrimaryAdNetwork& AdSandbox::primary() {
  return *impl_->primary;
}
FallbackAdNetwork& AdSandbox::fallback() {
  return *impl_->fallback;
}
ConsentService& AdSandbox::consent() {
  return *impl_->consent;
}

}  // namespace tb::ads
