// One bubble of a pop-it board. It pops once, when a finger lands on it or slides onto it:
// the raised bubble disappears, the board punches, a pop sounds, confetti bursts, the phone
// buzzes. The last pop of the board starts the finishing sequence, which leads to the
// level-complete screen 2.5 s later.
#pragma once

#include "engine/component.h"
#include "engine/field_codec.h"
#include "engine/sequence.h"

namespace tb {
class ComponentRegistry;
}

namespace toybox {

class PopDown2 : public tb::Component {
 public:
  static constexpr const char* kTypeName = "PopDown2";
  static void Register(tb::ComponentRegistry& r);

  // Depth of the confetti copies, in front of the board.
  static constexpr float kConfettiZ = -4.0f;

  bool oneTime = false;      // popped
  bool singleTouch = false;  // touched since last re-armed
  tb::TemplateRef confetiParticles;

  unsigned PointerEvents() const override { return tb::kPointerEnter; }
  void OnPointerEnter(const tb::PointerEvent&) override;

 private:
  void Pop();
  tb::Sequence BoardFinished();
};

}  // namespace toybox
