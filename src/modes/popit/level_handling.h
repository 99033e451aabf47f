// The level handler of a pop-it board: counts the puzzle pieces as they lock and, once all
// have, shakes the board and opens the colour panel. It also holds the board's material and
// its puzzle and pop-it views, which the controller switches.
#pragma once

#include <cstdint>

#include "engine/assets.h"
#include "engine/component.h"
#include "engine/sequence.h"
#include "engine/tween.h"
#include "engine/world.h"

namespace tb {
class ComponentRegistry;
}

namespace toybox {

class LevelHandling : public tb::Component {
 public:
  static constexpr const char* kTypeName = "LevelHandling";
  static void Register(tb::ComponentRegistry& r);

  struct Statics {
    tb::Ref<LevelHandling> instance;  // the handler most recently enabled
  };
  static LevelHandling* instance(tb::World& world) {
    return world.Statics<Statics>().instance.get();
  }

  std::int32_t totalElements = 0;             // pieces that complete the puzzle
  std::int32_t elementCount = 0;              // pieces locked so far
  tb::Ref<tb::Tween> shakeObj;                // the board's shake
  tb::AssetRef<tb::Material> fidgetMaterial;  // the board's look; the colour sets its texture
  tb::ObjectRef objectImages;                 // puzzle view: the outline the pieces fill
  tb::ObjectRef Puzzle;                       // puzzle view: the pieces and their places
  tb::ObjectRef popIt;                        // pop-it view: the bubbles

  // A piece has locked (after raising elementCount); the last one starts the finish.
  void taskOneComplete();

 protected:
  void Enabled() override;
  void Disabled() override;

 private:
  tb::Sequence PuzzleDone();
};

}  // namespace toybox
