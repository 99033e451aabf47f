// The speaker in a corner of every screen: a parent's switch for all the game's sound and
// music at once (tb::SetMuted), shown as a speaker with waves (sound on) or with a cross
// (sound off). A button on the same object calls `toggle`; the picture is set again
// whenever the switch appears, so every screen's switch tells the truth on arrival.
#pragma once

#include <string>

#include "engine/component.h"
#include "engine/ui.h"
#include "engine/world.h"

namespace tb {
class ComponentRegistry;
}

namespace toybox {

class MuteSwitch : public tb::Component {
 public:
  static constexpr const char* kTypeName = "MuteSwitch";
  static void Register(tb::ComponentRegistry& r);

  tb::Ref<tb::Image> icon;  // the picture that shows the state
  std::string soundOn = "pic_sound_on";
  std::string soundOff = "pic_sound_off";

  void toggle();

 protected:
  void Enabled() override { ShowState(); }

 private:
  void ShowState();
};

}  // namespace toybox
