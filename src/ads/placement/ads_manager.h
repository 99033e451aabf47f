// The ad overlay: a single live component, kept across scene changes, that shows its
// canvas and ad object for 3 seconds at the natural breaks the scenes choose.
//
// Pause variant: game time stops (time scale 0) for 3 seconds of real time, and the time
// scale is set back to 1 afterwards, whatever it was before: a pause is always a full stop
// followed by normal play. Simple variant: 3 seconds of game time, so a simple overlay asked
// for during a pause only starts counting once the pause is over.
//
// Nothing guards against a second call while an overlay is up: each call runs its own
// sequence and the first to end hides both objects. The first copy to start becomes the
// instance; a later copy (a scene that carries its own overlay for direct starts) destroys
// its own object.
#pragma once

#include "ads/placement/ad_overlay.h"
#include "engine/component.h"
#include "engine/sequence.h"
#include "engine/world.h"

namespace tb {
class ComponentRegistry;
}

namespace toybox {

class adsManager : public tb::Component, public AdOverlay {
 public:
  static constexpr const char* kTypeName = "adsManager";
  static void Register(tb::ComponentRegistry& r);

  static constexpr double kOverlaySeconds = 3.0;  // how long either variant stays up

  // The live overlay, or null (AdOverlay's slot, typed).
  static adsManager* instance(tb::World& world);

  tb::ObjectRef canvasObject;  // the overlay's canvas
  tb::ObjectRef adsObject;     // the overlay's ad object (may carry callingAdsFun)

  // Opens the overlay; `pausePanel` stops game time while it is up.
  void showInterstitial_Pause(bool pausePanel) override;

 protected:
  void Start() override;

 private:
  tb::Sequence callingPauseAd();
  tb::Sequence callingSimpleAd();
  void HideOverlay();
};

}  // namespace toybox
