// The bubble set of a pop-it board: counts pops towards `totalBubbles` and carries the
// board's tweens "11" (each pop) and "22" (board finished).
#pragma once

#include <cstdint>
#include <vector>

#include "engine/component.h"
#include "engine/tween.h"
#include "engine/world.h"

namespace tb {
class ComponentRegistry;
}

namespace toybox {

class FidgetManager : public tb::Component {
 public:
  static constexpr const char* kTypeName = "FidgetManager";
  static void Register(tb::ComponentRegistry& r);

  struct Statics {
    tb::Ref<FidgetManager> instance;  // the live bubble set
  };
  static FidgetManager* instance(tb::World& world) {
    return world.Statics<Statics>().instance.get();
  }

  static constexpr const char* kPopTween = "11";
  static constexpr const char* kFinishTween = "22";

  std::vector<tb::ObjectRef> fidgetBubble;  // the bubbles, each with a PopDown2
  std::int32_t totalBubbles = 0;            // pops that complete the board
  std::int32_t bubblePop = 0;               // pops counted so far
  tb::Ref<tb::Tween> anim;                  // carries tweens "11" and "22"

  // Re-arms the touch flag of every bubble; popped bubbles stay popped.
  void reActivate();

 protected:
  void Start() override;
};

}  // namespace toybox
