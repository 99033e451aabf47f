// Turns the held finger into pushes on slimes: every frame the primary pointer is held, a ray
// from the main camera through the pointer goes into the 3D scene; when the nearest collider
// it meets belongs to an object with a MeshDeformer, that deformer (and only that one) is
// pushed at the hit point, moved `forceOffset` off the surface along its normal.
// A slime behind another collider gets nothing. Holds no state between frames.
#pragma once

#include "engine/component.h"

namespace tb {
class ComponentRegistry;
}

namespace toybox {

class MeshDeformerInput : public tb::Component {
 public:
  static constexpr const char* kTypeName = "MeshDeformerInput";
  static void Register(tb::ComponentRegistry& r);

  float force = 10.0f;       // push strength, applied every held frame scaled by frame time
  float forceOffset = 0.1f;  // world units the push point sits off the touched surface

 protected:
  void Update() override;

 private:
  // One pointer sample: cast, find the deformer, push.
  void HandleInput();
};

}  // namespace toybox
