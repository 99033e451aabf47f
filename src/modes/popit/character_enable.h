// A character switcher: each time it is enabled it shows the next of its characters,
// wrapping to the first, and turns the music down.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/component.h"
#include "engine/world.h"

namespace tb {
class ComponentRegistry;
}

namespace toybox {

class CharacterEnable : public tb::Component {
 public:
  static constexpr const char* kTypeName = "CharacterEnable";
  static void Register(tb::ComponentRegistry& r);

  static constexpr float kMusicVolume = 0.1f;

  std::vector<tb::ObjectRef> allCharacter;
  std::int32_t id = -1;  // the character shown; the first enabling shows character 0

  // Back to mode selection through the loading screen, owing an interstitial there.
  void HomeButton();

 protected:
  void Enabled() override;
};

}  // namespace toybox
