// Button commands that reach the ad service: banners, interstitials and rewarded ads. Each
// looks the live service up first and does nothing without one.
#pragma once

#include "engine/component.h"
#include "engine/world.h"

namespace tb {
class ComponentRegistry;
}

namespace toybox {

class showAD : public tb::Component {
 public:
  static constexpr const char* kTypeName = "showAD";
  static void Register(tb::ComponentRegistry& r);

  tb::ObjectRef reward;  // activated when a rewarded ad's reward is due

  void showBanner();  // both small banners, the first then the second
  void loadInter();
  void showInt();
  void showReward();  // a rewarded format in turn; rewardDone when the reward is due
  void bigBanner();   // the medium banner at the centre of the screen
  void rewardDone();
};

}  // namespace toybox
