// One bulb's break switch, on the bulb templates (bound to the bulb's own tap). A broken
// bulb shows its broken picture and keeps falling; the miss zone removes it without
// counting a miss, and breaking re-arms the zone's count.
#pragma once

#include "engine/component.h"
#include "engine/world.h"

namespace tb {
class ComponentRegistry;
}

namespace toybox {

class Fruit_Collision1;

class bulbBreak : public tb::Component {
 public:
  static constexpr const char* kTypeName = "bulbBreak";
  static void Register(tb::ComponentRegistry& r);

  tb::ObjectRef breakBulb;           // the broken picture, hidden until the bulb breaks
  tb::Ref<Fruit_Collision1> _fruit;  // the miss zone, looked up while empty
  bool bBreak = false;               // the bulb is broken

  void breaked();

 protected:
  void Update() override;
};

}  // namespace toybox
