// Effect timer for reusable effects (the board's completion burst): each time its object is
// enabled it waits 1.5 s and then switches the object off, so it can be switched on again.
#pragma once

#include "engine/component.h"
#include "engine/sequence.h"

namespace tb {
class ComponentRegistry;
}

namespace toybox {

class ParticleDeactivate2 : public tb::Component {
 public:
  static constexpr const char* kTypeName = "ParticleDeactivate2";
  static void Register(tb::ComponentRegistry& r);

 protected:
  void Enabled() override;

 private:
  tb::Sequence SwitchOffLater();
};

}  // namespace toybox
