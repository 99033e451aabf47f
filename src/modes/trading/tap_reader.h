// Reads the player's taps on the "add", "deal" and "end" objects of the trading table: on
// the frame the finger lifts, a ray from the main camera through the finger finds the
// nearest collider on the tap layers, and its tag names the gesture.
#pragma once

#include <cstdint>

#include "engine/component.h"
#include "engine/world.h"
#include "modes/trading/hand_controller.h"

namespace tb {
class ComponentRegistry;
}

namespace toybox {

class maycam : public tb::Component {
 public:
  static constexpr const char* kTypeName = "maycam";
  static void Register(tb::ComponentRegistry& r);

  std::int32_t mnlayer = -1;  // layers the tap ray can hit (bit N = layer N)
  tb::Ref<handctr> enemhand;  // found once before the first frame
  tb::Ref<handctr> myhand;

 protected:
  void Start() override;
  void Update() override;

 private:
  // Whether a gesture tap may be taken now.
  bool HandsAtRest() const;
};

}  // namespace toybox
