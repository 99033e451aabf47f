#include "app/main_menu.h"

#include "ads/handler.h"
#include "app/scene_flow.h"
#include "engine/registry.h"
#include "engine/world.h"

namespace toybox {

void mainMenu::Start() {
  ArriveAtMenu(world());
}

void mainMenu::playBtn() {
  LoadingHandOff(world(), scene::kModeSelection);
}

void mainMenu::rateUsBtn() {
  world().system().OpenUrl(appPageAddressPrefix + world().system().PackageId());
}

void mainMenu::moreGamesBtn() {
  world().system().OpenUrl(moreGamesAddress);
}

void mainMenu::removeAds() {
  // The flag is written even with no ad service up; it hides the cross-promotion tile from
  // its next start. The ad service's own gate ("RemoveAds") is not touched.
  world().prefs().SetInt(kRemoveAdsFlagKey, 1);
  if (Handler* ads = Handler::Find(world())) {
    ads->Hide_SmallBanner1Event();
    ads->Hide_SmallBanner2Event();
  }
}

void mainMenu::Register(tb::ComponentRegistry& r) {
  r.Add<mainMenu>(kTypeName)
      .Field("appPageAddressPrefix", &mainMenu::appPageAddressPrefix)
      .Field("moreGamesAddress", &mainMenu::moreGamesAddress)
      .Command("playBtn", &mainMenu::playBtn)
      .Command("rateUsBtn", &mainMenu::rateUsBtn)
      .Command("moreGamesBtn", &mainMenu::moreGamesBtn)
      .Command("removeAds", &mainMenu::removeAds);
}

}  // namespace toybox
