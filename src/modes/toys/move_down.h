// The fall of a bulb: every frame it moves along its own y axis (rotation applies, scale
// does not) by frame time x the saved speed "mySpeed" (default -300 units per second, down),
// read afresh each frame so a change reaches every bulb on screen at once.
#pragma once

#include <cstdint>

#include "engine/component.h"

namespace tb {
class ComponentRegistry;
}

namespace toybox {

class moveDown : public tb::Component {
 public:
  static constexpr const char* kTypeName = "moveDown";
  static void Register(tb::ComponentRegistry& r);

  std::int32_t speed = 0;  // kept for content; the fall reads "mySpeed"

 protected:
  void Update() override;
};

}  // namespace toybox
