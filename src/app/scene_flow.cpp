/*
 * Passes state between scenes through saved preferences: the scene being left writes a key before
 * loading, and the next one reads it on arrival.
 */
#include "app/scene_flow.h"

#include "ads/handler.h"
#include "ads/placement/ad_overlay.h"
#include "engine/world.h"

namespace toybox {

void LoadingHandOff(tb::World& world, std::string_view scene) {
  // Must precede the load, because fakeLoading reads this key as soon as it is created.
  world.prefs().SetString(kSceneNameKey, scene);
  world.LoadScene(scene::kFakeLoading);
}

void HomeHandOff(tb::World& world) {
  world.prefs().SetInt(kShowAdsKey, kAdOwed);
  LoadingHandOff(world, scene::kModeSelection);
}

void ArriveAtMenu(tb::World& world) {
  if (world.prefs().GetInt(kShowAdsKey, 0) == kAdOwed) {
    if (AdOverlay* overlay = AdOverlay::instance(world)) overlay->showInterstitial_Pause(false);
    // Without this reset, each later arrival would show the interstitial again.
    world.prefs().SetInt(kShowAdsKey, kNothingOwed);
  }
  Handler::SetMusicVolume(world, kMenuMusicVolume);
}

}  // namespace toybox
