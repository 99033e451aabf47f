// The loading overlay's interstitial component, as far as the ad service's ShowInt needs it:
// the callback slot it runs after its interstitial step, and whether its waits follow the
// time scale. Its own behaviour comes with the ad placement helpers; until then an overlay
// switched on by ShowInt just stays on and runs nothing.
#pragma once

#include <functional>

#include "engine/component.h"
#include "engine/world.h"

namespace tb {
class ComponentRegistry;
}

namespace toybox {

class LoadingAds : public tb::Component {
 public:
  static constexpr const char* kTypeName = "LoadingAds";
  static void Register(tb::ComponentRegistry& r);

  struct Statics {
    // Run after the overlay's interstitial step; may be empty. One slot for every overlay.
    std::function<void()> Notify;
  };
  static std::function<void()>& Notify(tb::World& world) { return world.Statics<Statics>().Notify; }

  bool IsTimeScaled = false;  // the overlay's waits run on game time (else real time)
};

}  // namespace toybox
