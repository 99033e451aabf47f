/*
 * Reads the object's Euler angles once at the start, then each frame advances its own copy and
 * writes all three back; a 0.02 s frame adds 2 degrees to y.
 */
#include "modes/popit/rotate.h"

#include "engine/registry.h"
#include "engine/transform.h"
#include "engine/world.h"

namespace toybox {

namespace {
constexpr float kDegreesPerSecond = 100.0f;
}

void Rotate::Start() {
  angle = transform().euler_angles();
}

void Rotate::Update() {
  angle.y += kDegreesPerSecond * world().delta_time();
  transform().SetEulerAngles(angle);
}

void Rotate::Register(tb::ComponentRegistry& r) {
  r.Add<Rotate>(kTypeName);
}

}  // namespace toybox
