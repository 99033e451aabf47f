/*
 * Down asks the hook and stores its verdict in taken_; Move and Up obey it until Up clears it or
 * another Down replaces it.
 */
#include "runtime/pointer_route.h"

#include "engine/input.h"

namespace toybox::runtime {

void PointerRoute::Down(tb::Input& input, glm::vec2 point) {
  taken_ = hook_ && hook_(point);
  if (!taken_) input.PushDown(point);
}

void PointerRoute::Move(tb::Input& input, glm::vec2 point) {
  if (!taken_) input.PushMove(point);
}

void PointerRoute::Up(tb::Input& input, glm::vec2 point) {
  if (taken_) {
    taken_ = false;
    return;
  }
  input.PushUp(point);
}

}  // namespace toybox::runtime
