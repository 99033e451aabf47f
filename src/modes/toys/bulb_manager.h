// The bulb scene's spawner, on the player's tool. Bulbs come from the four templates in
// turn (0, 1, 2, 3, 0, ...) at one of three spawn points, one every 0.73 s, and fall at the
// saved speed "mySpeed", which rises as more cycles have started. Each bulb the tool's
// trigger meets fills the side bar by 0.02 and goes into the collection box; a full bar
// completes the run and shows the next button.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/component.h"
#include "engine/field_codec.h"
#include "engine/sequence.h"
#include "engine/world.h"

namespace tb {
class ComponentRegistry;
}

namespace toybox {

class bulbManager : public tb::Component {
 public:
  static constexpr const char* kTypeName = "bulbManager";
  static void Register(tb::ComponentRegistry& r);

  static constexpr const char* kSpeedKey = "mySpeed";  // int: fall speed, units per second
  static constexpr std::int32_t kStartSpeed = -300;    // written at each start; the default
  static constexpr int kTemplates = 4;

  std::vector<tb::TemplateRef> Prefab;  // bulb templates; entries 0 to 3, in turn
  std::vector<tb::ObjectRef> Pos;       // spawn points; entries 0 to 2
  tb::ObjectRef SIdebar;                // the side bar
  bool chk1 = false;                    // the run is complete
  std::int32_t number = 0;              // spawn point of the latest bulb
  std::int32_t counter = -1;            // newest filled slot of the box
  std::int32_t numberBulb = -1;         // the latest template used
  std::int32_t countValue = 0;          // spawn cycles started so far

  // The speeds written, in order, after `countValue` cycles with `counter` as the newest
  // slot; empty when no step applies (the saved value then stays as it is).
  static std::vector<std::int32_t> SpeedSteps(std::int32_t countValue, std::int32_t counter);

  // Bound to the start control.
  void stratTheFuntion();
  void Callingfruitgenerations();
  void Generate_fruit();
  // Present for the scene to bind; they do nothing.
  void MOvement() {}
  void destroyAll() {}
  void HomeButton();

  void OnTriggerEnter2D(tb::Collider2D& other) override;

 protected:
  void Start() override;

 private:
  tb::Sequence Randomlygenerate();
};

}  // namespace toybox
