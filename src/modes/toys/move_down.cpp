/*
 * Moves its object every frame along the object's own y axis, at a speed taken from the saved
 * preferences.
 */
#include "modes/toys/move_down.h"

#include "engine/registry.h"
#include "engine/transform.h"
#include "engine/world.h"
#include "modes/toys/bulb_manager.h"

namespace toybox {

void moveDown::Update() {
  const auto v =
      static_cast<float>(world().prefs().GetInt(bulbManager::kSpeedKey, bulbManager::kStartSpeed));
  // At -300 and a 0.02 s frame the step is 6 units down, before the rotation turns it.
  const glm::vec3 step = transform().rotation() * glm::vec3(0.0f, world().delta_time() * v, 0.0f);
  transform().SetPosition(transform().position() + step);
}

void moveDown::Register(tb::ComponentRegistry& r) {
  r.Add<moveDown>(kTypeName).Field("speed", &moveDown::speed);
}

}  // namespace toybox
