// The shared loading screen between a menu and a mode scene.
//
// On arrival it shows the medium banner at the screen's centre and turns the music up; its
// bar fills at 0.15 per second (full after about 6.7 s). Past 0.85 it hides the banner, and
// when full it opens the scene stored under "sceneName". Latches make each step run once.
#pragma once

#include "engine/component.h"
#include "engine/ui.h"
#include "engine/world.h"

namespace tb {
class ComponentRegistry;
}

namespace toybox {

class fakeLoading : public tb::Component {
 public:
  static constexpr const char* kTypeName = "fakeLoading";
  static void Register(tb::ComponentRegistry& r);

  static constexpr float kFillPerSecond = 0.15f;
  static constexpr float kHideBannerAt = 0.85f;

  tb::Ref<tb::Image> fillBar;  // the bar
  bool onTime = false;         // the banner has been hidden
  bool loadScene = false;      // the next scene has been asked for

 protected:
  void Created() override;
  void Update() override;

 private:
  void OpenStoredScene();
};

}  // namespace toybox
