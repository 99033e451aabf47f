// The slime scene's controller: the variant buttons and the end screen's commands.
//
// On arrival it turns the background music down to the toy-scene volume when an ad service
// (which owns the music) is alive. The variant shown first is whichever the scene has active.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/component.h"
#include "engine/world.h"

namespace tb {
class ComponentRegistry;
}

namespace toybox {

class slimeEnd : public tb::Component {
 public:
  static constexpr const char* kTypeName = "slimeEnd";
  static void Register(tb::ComponentRegistry& r);

  std::vector<tb::ObjectRef> allSlimes;  // one object per variant; its index is the variant ID

  // Where the end screen's buttons lead.
  std::string appPageAddressPrefix = "market://details?id=";      // the package id is appended
  std::string moreGamesAddress = "market://search?q=pub:Toybox";  // the publisher's store page
  std::string privacyPolicyAddress = "https://toybox.example/privacy";

  // Shows variant `ID` and hides every other. An ID outside `allSlimes` is a content
  // mistake: it logs one line and leaves the slimes as they are (rather than hiding all).
  void changeTextures(std::int32_t ID);
  // Loads "loading" directly, without the "sceneName" hand-off.
  void ReplayButton();
  // The game's own page in the store.
  void RateUsButton();
  // Back to mode selection through the loading screen, owing an interstitial there.
  void HomeButton();
  void moreGames();
  void privacyPolicy();

 protected:
  void Start() override;
};

}  // namespace toybox
