// Content glue of ours between a rewarded ad's reward and what the player is given. The
// reward falls due while the ad may still cover the game (a rewarded video pays as it
// opens), so the scene's showAD activates `paid`, a relay object of ours, and the relay
// hands the reward over the next time the game runs: its per-frame check never runs while
// a full-screen ad pauses the world, so the reward (and the sound it plays as it shows)
// comes after the ad has closed, never under it.
//
// With `keepKey` set, the reward is the player's for good: once handed over, 1 is saved
// under that key (a key of ours; nothing of the game's saved state), and every later start
// of the scene shows `reward` at once and hides `offer`, the button that asked for an ad.
#pragma once

#include <string>

#include "engine/component.h"
#include "engine/world.h"

namespace tb {
class ComponentRegistry;
}

namespace toybox {

class RewardRelay : public tb::Component {
 public:
  static constexpr const char* kTypeName = "RewardRelay";
  static void Register(tb::ComponentRegistry& r);

  tb::ObjectRef paid;    // activated when the reward is due (showAD's `reward`); inactive
  tb::ObjectRef reward;  // shown once the game runs again after the ad
  std::string keepKey;   // saved int key that keeps the reward; empty: this scene only
  tb::ObjectRef offer;   // hidden once the reward is kept (the rewarded ad's button)

 protected:
  void Start() override;
  void Update() override;

 private:
  void Give();
};

}  // namespace toybox
