// The squish sound: plays from its start when the pointer goes down on this slime's collider
// and stops when that press is released, wherever the pointer is by then.
#pragma once

#include "engine/audio.h"
#include "engine/component.h"
#include "engine/world.h"

namespace tb {
class ComponentRegistry;
}

namespace toybox {

class slimePlaySound : public tb::Component {
 public:
  static constexpr const char* kTypeName = "slimePlaySound";
  static void Register(tb::ComponentRegistry& r);

  tb::Ref<tb::AudioSource> slimeSound;  // holds the squish clip

  unsigned PointerEvents() const override { return tb::kPointerDown | tb::kPointerUp; }
  void OnPointerDown(const tb::PointerEvent& e) override;
  void OnPointerUp(const tb::PointerEvent& e) override;
};

}  // namespace toybox
