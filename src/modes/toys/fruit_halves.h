// The two halves a cut fruit falls apart into: a short flourish, drawn where the fruit was,
// that plays on game time (a paused game holds them still) and then removes itself.
//
// Child 0 and child 1 are the halves' images. Show() gives them the fruit's cut picture,
// the sprite named like the fruit's with "_half" after it (the fruit's own sprite when there
// is none), the second mirrored; each then flies outwards, spins and drops, fading out over
// its last third.
#pragma once

#include "engine/component.h"

namespace tb {
class ComponentRegistry;
class Image;
}  // namespace tb

namespace toybox {

class FruitHalves : public tb::Component {
 public:
  static constexpr const char* kTypeName = "FruitHalves";
  static void Register(tb::ComponentRegistry& r);

  float seconds = 0.7f;     // how long the halves show, seconds of game time
  float speed = 240.0f;     // how fast they part, canvas units per second
  float gravity = 1400.0f;  // how fast they drop, canvas units per second squared
  float spin = 220.0f;      // degrees per second, outwards

  // Takes the cut fruit's picture (`fruit` may be null: the halves keep their own sprite).
  void Show(const tb::Image* fruit);
  float age() const { return age_; }

 protected:
  void Update() override;

 private:
  float age_ = 0.0f;
};

}  // namespace toybox
