// The light toy's scene controller: the toy-scene music volume on arrival and the way home.
// The toy itself is its drag tools (bulbs "b1" to "b6" and the tools of the name table).
#pragma once

#include "engine/component.h"

namespace tb {
class ComponentRegistry;
}

namespace toybox {

class LightToy : public tb::Component {
 public:
  static constexpr const char* kTypeName = "LightToy";
  static void Register(tb::ComponentRegistry& r);

  void HomeButton();

 protected:
  void Start() override;
};

}  // namespace toybox
