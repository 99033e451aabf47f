// Stands in for a toy scene that is not built yet: sets the toy-scene music volume on
// arrival and offers the home hand-off that every toy's home button takes.
#pragma once

#include "engine/component.h"

namespace tb {
class ComponentRegistry;
}

namespace toybox {

class ModeScenePlaceholder : public tb::Component {
 public:
  static constexpr const char* kTypeName = "ModeScenePlaceholder";
  static void Register(tb::ComponentRegistry& r);

  float musicVolume = 0.2f;  // background-music volume while this scene is on

  // Back to mode selection through the loading screen, owing an interstitial there.
  void HomeButton();

 protected:
  void Start() override;
};

}  // namespace toybox
