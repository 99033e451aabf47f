// A timed logo panel: 3 s after it starts it opens the scene at position 1 of the scene list.
#pragma once

#include "engine/component.h"
#include "engine/sequence.h"

namespace tb {
class ComponentRegistry;
}

namespace toybox {

class SplashPanel : public tb::Component {
 public:
  static constexpr const char* kTypeName = "SplashPanel";
  static void Register(tb::ComponentRegistry& r);

  static constexpr double kShowSeconds = 3.0;
  static constexpr int kNextScenePosition = 1;

 protected:
  void Start() override;

 private:
  tb::Sequence ShowThenLeave();
};

}  // namespace toybox
