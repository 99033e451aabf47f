// The ad service's loading overlay (its `Loading` object). The service's ShowInt sets
// IsTimeScaled, stores the after-loading callback in Notify and switches the overlay on;
// from then on, on game time: at 0.2 s the interstitial is asked for, at 0.3 s the callback
// runs, and the overlay goes away at 0.3 s (IsTimeScaled) or 0.4 s (otherwise). With the
// time scale at 0 nothing advances until time resumes.
//
// Notify is one slot for the whole world and is not cleared after it runs: it stays until
// the next ShowInt replaces it.
#pragma once

#include <functional>

#include "engine/component.h"
#include "engine/world.h"

namespace tb {
class ComponentRegistry;
}

namespace toybox {

class Handler;

class LoadingAds : public tb::Component {
 public:
  static constexpr const char* kTypeName = "LoadingAds";
  static void Register(tb::ComponentRegistry& r);

  static constexpr float kAskDelay = 0.2f;     // activation to the interstitial, seconds
  static constexpr float kNotifyDelay = 0.1f;  // interstitial to the callback, seconds
  static constexpr float kHideDelay = 0.1f;    // callback to hiding (without IsTimeScaled)

  struct Statics {
    // Run after the overlay's interstitial step; may be empty. One slot for every overlay.
    std::function<void()> Notify;
  };
  static std::function<void()>& Notify(tb::World& world) { return world.Statics<Statics>().Notify; }

  tb::Ref<Handler> handler;   // the ad service that owns this overlay (unset: the parent's)
  bool IsTimeScaled = false;  // hide at once after the callback instead of 0.1 s later

  void ShowInt();
  void ShowNextScreen();
  void DisableLoading();

 protected:
  void Enabled() override;
};

}  // namespace toybox
