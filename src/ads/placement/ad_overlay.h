// What the scene flow asks of the ad overlay (the 3-second overlay shown at natural breaks),
// and the class-wide slot through which it is reached.
//
// The overlay component derives from AdOverlay and puts itself in the slot when it becomes
// the single live overlay. While the slot is empty (no overlay in this build yet, or its
// object destroyed) callers skip their overlay step.
#pragma once

#include "engine/component.h"
#include "engine/world.h"

namespace toybox {

class AdOverlay {
 public:
  virtual ~AdOverlay() = default;

  struct Statics {
    tb::Ref<tb::Component> instance;  // the single live overlay; reads null once destroyed
  };
  static AdOverlay* instance(tb::World& world) {
    return dynamic_cast<AdOverlay*>(world.Statics<Statics>().instance.get());
  }

  // Opens the overlay for an interstitial, with or without the pause panel.
  virtual void showInterstitial_Pause(bool pausePanel) = 0;
};

}  // namespace toybox
