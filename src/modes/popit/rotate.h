// A decorative spinner: turns its object about the y axis at 100 degrees per second.
#pragma once

#include <glm/vec3.hpp>

#include "engine/component.h"

namespace tb {
class ComponentRegistry;
}

namespace toybox {

class Rotate : public tb::Component {
 public:
  static constexpr const char* kTypeName = "Rotate";
  static void Register(tb::ComponentRegistry& r);

  glm::vec3 angle{0.0f};  // the object's Euler angles, degrees

 protected:
  void Start() override;
  void Update() override;
};

}  // namespace toybox
