// On the overlay's ad object: every time the overlay opens an interstitial is loaded, and
// every time it closes the loaded one is shown. Nothing happens while no ad service is alive.
#pragma once

#include "engine/component.h"

namespace tb {
class ComponentRegistry;
}

namespace toybox {

class callingAdsFun : public tb::Component {
 public:
  static constexpr const char* kTypeName = "callingAdsFun";
  static void Register(tb::ComponentRegistry& r);

 protected:
  void Enabled() override;
  void Disabled() override;
};

}  // namespace toybox
