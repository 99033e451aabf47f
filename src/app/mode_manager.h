// The mode-selection buttons: one per toy, each through the loading screen, and `back` to
// the main menu, which owes an interstitial there. On arrival it pays an owed interstitial
// and turns the music up.
#pragma once

#include "engine/component.h"

namespace tb {
class ComponentRegistry;
}

namespace toybox {

class ModeManager : public tb::Component {
 public:
  static constexpr const char* kTypeName = "ModeManager";
  static void Register(tb::ComponentRegistry& r);

  void popitMode();
  void tradingMode();
  void slimeModeOpn();
  void FruitModeOpn();
  void BulbModeOpn();
  void lightModeOpn();
  void balloonModeOpn();
  // Owes an interstitial and opens the main menu directly, without the loading screen.
  void back();

 protected:
  void Start() override;
};

}  // namespace toybox
