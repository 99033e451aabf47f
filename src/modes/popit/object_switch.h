// Switching content objects that a component references: a reference the content left
// empty (or whose object is gone) switches nothing.
#pragma once

#include "engine/object.h"
#include "engine/world.h"

namespace toybox::popit {

inline void SetActive(const tb::ObjectRef& object, bool on) {
  if (tb::GameObject* o = object.get()) o->SetActive(on);
}

}  // namespace toybox::popit
