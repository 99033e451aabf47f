// Effect timer for one-off copies (the confetti of a pop): each time its object is enabled
// it waits 1 s and then destroys the object.
#pragma once

#include "engine/component.h"
#include "engine/sequence.h"

namespace tb {
class ComponentRegistry;
}

namespace toybox {

class ParticleDeactivate : public tb::Component {
 public:
  static constexpr const char* kTypeName = "ParticleDeactivate";
  static void Register(tb::ComponentRegistry& r);

 protected:
  void Enabled() override;

 private:
  tb::Sequence DestroyLater();
};

}  // namespace toybox
