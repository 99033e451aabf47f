// Runs a bound command once, the first time the named scene is the active scene while this
// component is enabled. Put on an object that survives scene changes, it binds a command to
// "when this scene first appears after start-up" (the app-open ad on the main menu).
#pragma once

#include <string>

#include "engine/component.h"
#include "engine/field_codec.h"

namespace tb {
class ComponentRegistry;
}

namespace toybox {

class SceneArrivalCommand : public tb::Component {
 public:
  static constexpr const char* kTypeName = "SceneArrivalCommand";
  static void Register(tb::ComponentRegistry& r);

  std::string scene;           // the scene's name in the scene list
  tb::CommandBinding command;  // what runs on the first arrival

  bool fired() const { return fired_; }

 protected:
  void Update() override;

 private:
  bool fired_ = false;
};

}  // namespace toybox
