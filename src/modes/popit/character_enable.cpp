/*
 * Shows one character of a list per enabling, in turn, and has a command that leaves through
 * HomeHandOff.
 */
#include "modes/popit/character_enable.h"

#include "ads/handler.h"
#include "app/scene_flow.h"
#include "engine/registry.h"
#include "modes/popit/object_switch.h"

namespace toybox {

void CharacterEnable::Enabled() {
  ++id;
  for (const tb::ObjectRef& character : allCharacter) popit::SetActive(character, false);
  // With three characters id goes 0, 1, 2, and the next 3 becomes 0. An empty list brings it back
  // to 0 each time.
  if (id >= static_cast<std::int32_t>(allCharacter.size())) id = 0;
  // With no characters there is nothing to show (and no entry 0 to read).
  if (!allCharacter.empty()) popit::SetActive(allCharacter[static_cast<std::size_t>(id)], true);
  Handler::SetMusicVolume(world(), kMusicVolume);
}

void CharacterEnable::HomeButton() {
  HomeHandOff(world());
}

void CharacterEnable::Register(tb::ComponentRegistry& r) {
  r.Add<CharacterEnable>(kTypeName)
      .Field("allCharacter", &CharacterEnable::allCharacter)
      .Command("HomeButton", &CharacterEnable::HomeButton);
}

}  // namespace toybox
