/*
 * Sets the mode's music volume when the scene starts and passes the bound home command on to the
 * shared scene flow.
 */
#include "modes/toys/light_toy.h"

#include "ads/handler.h"
#include "app/scene_flow.h"
#include "engine/registry.h"

namespace toybox {

void LightToy::Start() {
  Handler::SetMusicVolume(world(), kModeMusicVolume);
}

void LightToy::HomeButton() {
  HomeHandOff(world());
}

void LightToy::Register(tb::ComponentRegistry& r) {
  r.Add<LightToy>(kTypeName).Command("HomeButton", &LightToy::HomeButton);
}

}  // namespace toybox
