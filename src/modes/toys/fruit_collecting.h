// The collection box and next button of the fruit and bulb scenes, and their restart and
// home commands. The latest instance is kept in the class-wide Instance; spawners reach the
// box and the button through it.
#pragma once

#include "engine/component.h"
#include "engine/world.h"

namespace tb {
class ComponentRegistry;
}

namespace toybox {

class FruitCollecting : public tb::Component {
 public:
  static constexpr const char* kTypeName = "FruitCollecting";
  static void Register(tb::ComponentRegistry& r);

  struct Statics {
    tb::Ref<FruitCollecting> Instance;  // the latest instance; null once destroyed
  };
  static FruitCollecting* Instance(tb::World& world) {
    return world.Statics<Statics>().Instance.get();
  }

  tb::ObjectRef Nextbtn;  // hidden until a run completes
  tb::ObjectRef box;      // children 0 to 18: the slots, hidden at first, each with an image

  // Loading hand-off to the scene now active.
  void restart();
  // Home hand-off.
  void HomeButton();

 protected:
  void Created() override;
};

}  // namespace toybox
