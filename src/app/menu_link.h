// A way straight back to the main menu for screens whose own controller offers only the
// hand-off to mode selection (the trading duel's "Menu" button). It owes no interstitial,
// as pop-it's own way to the menu owes none.
#pragma once

#include "engine/component.h"

namespace tb {
class ComponentRegistry;
}

namespace toybox {

class MenuLink : public tb::Component {
 public:
  static constexpr const char* kTypeName = "MenuLink";
  static void Register(tb::ComponentRegistry& r);

  // Writes 1 under "showAds" (nothing owed), then loads "MainMenu" directly.
  void openMainMenu();
};

}  // namespace toybox
