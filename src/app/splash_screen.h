// A filling bar that opens a scene when full: the start-up splash (which also switches the
// ad layer on) or a plain loading bar.
//
// The bar fills at 0.3 per second. A plain bar loads `sceneName` in the first frame it is
// full. The splash waits 1 s, switches `adsScript` on, waits 3 s more and then loads, so the
// ad service is up before the first menu asks for it.
#pragma once

#include <string>

#include "engine/component.h"
#include "engine/sequence.h"
#include "engine/ui.h"
#include "engine/world.h"

namespace tb {
class ComponentRegistry;
}

namespace toybox {

class SplashScreen : public tb::Component {
 public:
  static constexpr const char* kTypeName = "SplashScreen";
  static void Register(tb::ComponentRegistry& r);

  static constexpr float kFillPerSecond = 0.3f;

  std::string sceneName;            // opened when the bar is full
  tb::Ref<tb::Image> loadingImage;  // the bar
  float filling = 0.0f;             // the fill so far; kept when the component is re-enabled
  bool oneTime = false;             // the screen has acted
  bool splashScreen = false;        // true: start-up splash; false: plain loading bar
  tb::ObjectRef adsScript;          // the ad layer, off until the splash switches it on

 protected:
  void Enabled() override;
  void Update() override;

 private:
  tb::Sequence SplashSequence();
};

}  // namespace toybox
