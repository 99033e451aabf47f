// The named-sound player: a table of sounds set up in the content, played by name. One
// player lives for the whole run; copies in later scenes remove themselves.
//
// "collect_cube" has a pitch run: each play within about 1 s of the previous one sounds
// 0.01 higher; after a longer pause it starts again at pitch 1.
#pragma once

#include <string>
#include <vector>

#include "app/sounds.h"
#include "engine/component.h"
#include "engine/world.h"

namespace tb {
class ComponentRegistry;
}

namespace toybox {

class SoundManager : public tb::Component {
 public:
  static constexpr const char* kTypeName = "SoundManager";
  static void Register(tb::ComponentRegistry& r);

  struct Statics {
    tb::Ref<SoundManager> instance;  // the single live player
  };
  static SoundManager* instance(tb::World& world) {
    return world.Statics<Statics>().instance.get();
  }

  std::vector<Sounds> sounds;  // the table, in content order
  float timer = 0.0f;          // seconds since the last "collect_cube" while a run is on
  bool still_pitch = false;    // a pitch run is on

  // Plays the first entry named `name` exactly; nothing when there is none.
  void Play(std::string name);

 protected:
  void Created() override;
  void Update() override;
};

}  // namespace toybox
