/*
 * Applies a music volume once at start and forwards its button to HomeHandOff, which sets the ad
 * marker before leaving.
 */
#include "app/mode_scene_placeholder.h"

#include "ads/handler.h"
#include "app/scene_flow.h"
#include "engine/registry.h"

namespace toybox {

void ModeScenePlaceholder::Start() {
  // The volume is a registered field, so a scene's content can replace the 0.2 default.
  Handler::SetMusicVolume(world(), musicVolume);
}

void ModeScenePlaceholder::HomeButton() {
  HomeHandOff(world());
}

void ModeScenePlaceholder::Register(tb::ComponentRegistry& r) {
  r.Add<ModeScenePlaceholder>(kTypeName)
      .Field("musicVolume", &ModeScenePlaceholder::musicVolume)
      .Command("HomeButton", &ModeScenePlaceholder::HomeButton);
}

}  // namespace toybox
