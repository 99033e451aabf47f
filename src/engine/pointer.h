// What a pointer event tells its receiver.
#pragma once

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "engine/handle.h"

namespace tb {

struct PointerEvent {
  glm::vec2 position{0.0f};        // screen pixels, origin top-left
  glm::vec2 delta{0.0f};           // movement since the last event, pixels
  glm::vec2 press_position{0.0f};  // where the press began
  ObjectId press_target;           // the object that received the press
  glm::vec3 world_point{0.0f};     // where a collider was hit (colliders only)
};

// Which pointer events a component takes (a bit set).
enum PointerMask : unsigned {
  kPointerNone = 0,
  kPointerDown = 1u << 0,
  kPointerUp = 1u << 1,
  kPointerClick = 1u << 2,
  kPointerEnter = 1u << 3,
  kPointerExit = 1u << 4,
  kPointerDrag = 1u << 5,  // begin drag, drag and end drag
};

}  // namespace tb
