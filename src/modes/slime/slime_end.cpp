/*
 * Carries out the slime scene's registered commands, which switch variants, load a scene or open a
 * web or store address. Each command acts on the world at once and keeps no record of it, so the
 * variant on show is known only from which object in the list is active. Register ties the command
 * names to these methods.
 */
#include "modes/slime/slime_end.h"

#include "ads/handler.h"
#include "app/scene_flow.h"
#include "engine/log.h"
#include "engine/object.h"
#include "engine/registry.h"
#include "engine/system_services.h"

namespace toybox {

void slimeEnd::Start() {
  Handler::SetMusicVolume(world(), kModeMusicVolume);
}

void slimeEnd::changeTextures(std::int32_t ID) {
  // With three variants, IDs 0 to 2 pass; -1 and 3 are logged and return before any slime is
  // hidden.
  if (ID < 0 || static_cast<std::size_t>(ID) >= allSlimes.size()) {
    world().log().Error("slimeEnd: changeTextures(" + std::to_string(ID) + ") names no slime (" +
                        std::to_string(allSlimes.size()) + " variants); nothing changed");
    return;
  }
  // Hiding comes first, so the chosen slime ends up active even if it was already showing. Empty
  // references are skipped; if the chosen one is empty, no slime stays visible.
  for (const tb::ObjectRef& slime : allSlimes) {
    if (tb::GameObject* o = slime.get()) world().SetActive(*o, false);
  }
  if (tb::GameObject* shown = allSlimes[static_cast<std::size_t>(ID)].get())
    world().SetActive(*shown, true);
}

void slimeEnd::ReplayButton() {
  world().LoadScene(scene::kLoading);
}

void slimeEnd::RateUsButton() {
  world().system().OpenUrl(appPageAddressPrefix + world().system().PackageId());
}

void slimeEnd::HomeButton() {
  HomeHandOff(world());
}

void slimeEnd::moreGames() {
  world().system().OpenUrl(moreGamesAddress);
}

void slimeEnd::privacyPolicy() {
  world().system().OpenUrl(privacyPolicyAddress);
}

void slimeEnd::Register(tb::ComponentRegistry& r) {
  r.Add<slimeEnd>(kTypeName)
      .Field("allSlimes", &slimeEnd::allSlimes)
      .Field("appPageAddressPrefix", &slimeEnd::appPageAddressPrefix)
      .Field("moreGamesAddress", &slimeEnd::moreGamesAddress)
      .Field("privacyPolicyAddress", &slimeEnd::privacyPolicyAddress)
      .Command("changeTextures", &slimeEnd::changeTextures)
      .Command("ReplayButton", &slimeEnd::ReplayButton)
      .Command("RateUsButton", &slimeEnd::RateUsButton)
      .Command("HomeButton", &slimeEnd::HomeButton)
      .Command("moreGames", &slimeEnd::moreGames)
      .Command("privacyPolicy", &slimeEnd::privacyPolicy);
}

}  // namespace toybox
