/*
 * Flips the world's mute state and picks the icon's sprite from it, keeping no copy here that
 * could drift.
 */
#include "app/mute_switch.h"

#include "engine/audio.h"
#include "engine/registry.h"

namespace toybox {

void MuteSwitch::toggle() {
  tb::SetMuted(world(), !tb::IsMuted(world()));
  ShowState();
}

void MuteSwitch::ShowState() {
  tb::Image* image = icon.get();
  if (!image) return;
  const std::string& want = tb::IsMuted(world()) ? soundOff : soundOn;
  // Assigned only on a difference, so repeated calls leave the sprite untouched.
  if (image->sprite != want) image->sprite = want;
}

void MuteSwitch::Register(tb::ComponentRegistry& r) {
  r.Add<MuteSwitch>(kTypeName)
      .Field("icon", &MuteSwitch::icon)
      .Field("soundOn", &MuteSwitch::soundOn)
      .Field("soundOff", &MuteSwitch::soundOff)
      .Command("toggle", &MuteSwitch::toggle);
}

}  // namespace toybox
