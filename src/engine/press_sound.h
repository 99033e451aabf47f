// A sound for as long as a finger holds an object: the object's own audio source plays when
// the pointer presses the object and, with `stopOnRelease`, stops when that pointer lets go.
// For toys whose use has a sound of its own (a soap bar's bubbling, a brush's swish) where
// the toy's code has none; give the source a looping clip to hear it the whole time.
#pragma once

#include "engine/component.h"
#include "engine/input.h"

namespace tb {

class ComponentRegistry;

class PressSound : public Component {
 public:
  static constexpr const char* kTypeName = "PressSound";
  static void Register(ComponentRegistry& r);

  bool stopOnRelease = true;  // false: the clip plays out after the release

  unsigned PointerEvents() const override { return kPointerDown | kPointerUp; }
  void OnPointerDown(const PointerEvent&) override;
  void OnPointerUp(const PointerEvent&) override;
};

}  // namespace tb
