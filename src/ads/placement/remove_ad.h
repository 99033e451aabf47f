// Asks the ad overlay for its simple variant once, on its first frame, and offers the
// remove-ads command: the small banners go away now and the saved "removeads" flag keeps
// them (and the cross-promotion tiles) away from then on.
#pragma once

#include "engine/component.h"

namespace tb {
class ComponentRegistry;
}

namespace toybox {

class removeAd : public tb::Component {
 public:
  static constexpr const char* kTypeName = "removeAd";
  static void Register(tb::ComponentRegistry& r);

  // Hides both small banners (when an ad service is alive) and stores 1 under "removeads".
  void removeAllAd();

 protected:
  void Start() override;
};

}  // namespace toybox
