/*
 * Turns button commands into scene changes. The toy buttons go through LoadingHandOff, which
 * stores the target's name and opens the loading screen, while `back` loads its scene itself.
 * Start settles an ad marker left by an earlier scene, and `back` sets the marker again for the
 * next menu to settle.
 */
#include "app/mode_manager.h"

#include "app/scene_flow.h"
#include "engine/registry.h"
#include "engine/world.h"

namespace toybox {

void ModeManager::Start() {
  ArriveAtMenu(world());
}

void ModeManager::popitMode() {
  LoadingHandOff(world(), scene::kPopIt);
}
void ModeManager::tradingMode() {
  LoadingHandOff(world(), scene::kTrading);
}
void ModeManager::slimeModeOpn() {
  LoadingHandOff(world(), scene::kSlime);
}
void ModeManager::FruitModeOpn() {
  LoadingHandOff(world(), scene::kFruit);
}
void ModeManager::BulbModeOpn() {
  LoadingHandOff(world(), scene::kBulb);
}
void ModeManager::lightModeOpn() {
  LoadingHandOff(world(), scene::kLight);
}
void ModeManager::balloonModeOpn() {
  LoadingHandOff(world(), scene::kBalloon);
}

void ModeManager::back() {
  // Saved before the load so that mainMenu's Start finds it; the toy buttons leave the marker as
  // it stands.
  world().prefs().SetInt(kShowAdsKey, kAdOwed);
  world().LoadScene(scene::kMainMenu);
}

void ModeManager::Register(tb::ComponentRegistry& r) {
  r.Add<ModeManager>(kTypeName)
      .Command("popitMode", &ModeManager::popitMode)
      .Command("tradingMode", &ModeManager::tradingMode)
      .Command("slimeModeOpn", &ModeManager::slimeModeOpn)
      .Command("FruitModeOpn", &ModeManager::FruitModeOpn)
      .Command("BulbModeOpn", &ModeManager::BulbModeOpn)
      .Command("lightModeOpn", &ModeManager::lightModeOpn)
      .Command("balloonModeOpn", &ModeManager::balloonModeOpn)
      .Command("back", &ModeManager::back);
}

}  // namespace toybox
