// A hint that shows rather than tells: a hand that presses on its first target and either
// drags through the others (a piece to its place, a finger sliding over bubbles) or taps
// each target on screen in turn, one a round (a colour, a button). Targets are objects of the scene,
// found on screen every frame by their UI rectangle or collider, so the hand lands on them
// wherever the layout puts them. It lives on a hint's own object: it shows while the hint
// does and goes with it. Its rectangle's pivot is the finger tip; it never takes the pointer.
//
// With `idleSeconds` above zero it waits for the child: hidden while a finger is down and
// for that long after, back when the screen has been left alone; and hidden while any of
// `hiddenBy` is up.
#pragma once

#include <vector>

#include "engine/component.h"
#include "engine/world.h"

namespace tb {
class ComponentRegistry;
class Image;
}  // namespace tb

namespace toybox {

class HintHand : public tb::Component {
 public:
  static constexpr const char* kTypeName = "HintHand";
  static void Register(tb::ComponentRegistry& r);

  std::vector<tb::ObjectRef> targets;
  bool drag = false;  // drag through the targets; else tap each in turn
  // With drag: the targets are (from, to) pairs, one pair a round (each piece to its
  // place); a pair whose ends already meet (a piece in its place) is passed over.
  bool pairs = false;
  float idleSeconds = 0.0f;  // 0: always shown with its hint
  // Panels that cover the targets while they are up (a win or lose panel): no hand then.
  std::vector<tb::ObjectRef> hiddenBy;

  // Seconds into the current round (for tests: the round's timing is fixed below).
  float round_time() const { return time_; }

  // One round of a drag and of a tap, seconds (the hand appears, presses, moves or lifts,
  // fades out, and rests a moment).
  static constexpr float kDragRound = 2.6f;
  static constexpr float kTapRound = 1.6f;

 protected:
  void Enabled() override;
  void Update() override;

 private:
  void Show(float t);
  // The screen centre of a target, where its finger tip goes; none when it is not on screen.
  std::optional<glm::vec2> TargetPoint(std::size_t index) const;
  // The path of this round: the targets' points in order (empty: nothing to show).
  std::vector<glm::vec2> RoundPath() const;

  float time_ = 0.0f;
  std::size_t round_ = 0;
  float idle_ = 0.0f;
};

}  // namespace toybox
