/*
 * One button command that resets the ad marker and changes scene without the loading screen.
 */
#include "app/menu_link.h"

#include "app/scene_flow.h"
#include "engine/registry.h"
#include "engine/world.h"

namespace toybox {

void MenuLink::openMainMenu() {
  // Must come before the load: ArriveAtMenu reads this marker, and a leftover 5 would show an
  // interstitial.
  world().prefs().SetInt(kShowAdsKey, kNothingOwed);
  world().LoadScene(scene::kMainMenu);
}

void MenuLink::Register(tb::ComponentRegistry& r) {
  r.Add<MenuLink>(kTypeName).Command("openMainMenu", &MenuLink::openMainMenu);
}

}  // namespace toybox
