// Asks the ad overlay for its simple variant each time its object becomes active.
#pragma once

#include "engine/component.h"

namespace tb {
class ComponentRegistry;
}

namespace toybox {

class enableAd : public tb::Component {
 public:
  static constexpr const char* kTypeName = "enableAd";
  static void Register(tb::ComponentRegistry& r);

 protected:
  void Enabled() override;
};

}  // namespace toybox
