// The main menu's buttons. On arrival it pays an owed interstitial and turns the music up.
#pragma once

#include <string>

#include "engine/component.h"

namespace tb {
class ComponentRegistry;
}

namespace toybox {

class mainMenu : public tb::Component {
 public:
  static constexpr const char* kTypeName = "mainMenu";
  static void Register(tb::ComponentRegistry& r);

  // The store's app-details page; the game's package identifier is appended.
  std::string appPageAddressPrefix = "market://details?id=";
  // The store's developer page of the publisher.
  std::string moreGamesAddress;

  void playBtn();       // through the loading screen to mode selection
  void rateUsBtn();     // the game's own store page
  void moreGamesBtn();  // the publisher's store page
  void removeAds();     // writes 1 under "removeads" and hides both small banners

 protected:
  void Start() override;
};

}  // namespace toybox
