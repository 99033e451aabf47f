// The fruit scene's spawner, on the cutter (whose 2D trigger meets the fruit). Once started
// it throws fruit, fruit, fruit, fruit, bomb, ... one every 0.73 s along the three lanes'
// flight paths ("m1" to "m3"). A cut fills the side bar by 0.02 and shows the fruit in the
// collection box; a bomb drains 0.08 and takes back up to four items. When the bar is full
// the run is complete: no new cycle starts and the next button shows.
//
// Each start call begins its own chain of cycles, so a second start during a run doubles
// the rate; a cycle already under way when the run completes still spawns its object.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/audio.h"
#include "engine/component.h"
#include "engine/field_codec.h"
#include "engine/sequence.h"
#include "engine/world.h"

namespace tb {
class ComponentRegistry;
}

namespace toybox {

class FruitsCollision : public tb::Component {
 public:
  static constexpr const char* kTypeName = "FruitsCollision";
  static void Register(tb::ComponentRegistry& r);

  static constexpr double kBeforeSpawn = 0.23;  // seconds from a cycle's start to its spawn
  static constexpr double kAfterSpawn = 0.5;    // seconds from the spawn to the next cycle
  static constexpr int kFruitsPerBomb = 4;

  tb::TemplateRef Prefab;           // the fruit: image, 2D trigger, tag "fruitninja", tweens
  tb::TemplateRef Bomb;             // the bomb: tag "bomb", the same tweens
  tb::TemplateRef Halves;           // optional: what a cut fruit falls apart into (FruitHalves)
  std::vector<std::string> Fruits;  // fruit sprites; entries 0 to 2 are used
  std::vector<tb::ObjectRef> Pos;   // spawn points, one per lane; entries 0 to 2
  tb::ObjectRef SIdebar;            // the side bar: its image's fill is the progress
  bool chk1 = false;                // the run is complete
  std::int32_t number = 0;          // lane of the latest spawn
  std::int32_t counter = -1;        // newest filled slot of the box; -1: none
  std::int32_t count = 0;           // spawns since the last bomb
  tb::Ref<tb::AudioSource> audio1;  // cut sound
  tb::Ref<tb::AudioSource> audio2;  // bomb sound

  // Bound to the start control: starts a chain of cycles, then empties the box count.
  void getReadyToStart();
  // Starts a spawn cycle unless the run is complete.
  void Callingfruitgenerations();
  // Spawns one fruit or bomb.
  void Generate_fruit();
  // Starts the copy's flight along its lane's path ("m1", "m2" or "m3").
  void MOvement(tb::GameObject& fruit);

  void OnTriggerEnter2D(tb::Collider2D& other) override;

 protected:
  void Start() override;

 private:
  tb::Sequence Randomlygenerate();
  void Cut(tb::GameObject& fruit);
  void HitBomb(tb::GameObject& bomb);
  void ShowHalves(tb::GameObject& fruit);  // the cut picture, if content gives one
};

}  // namespace toybox
