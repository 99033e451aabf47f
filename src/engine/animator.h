// Animators: a state machine of timed clips (an AnimatorController asset, see asset_types.h)
// driven by triggers. Clips may pose the object (local position, rotation, scale keys) and
// fire named events that call a component command on the animator's object, as the clip
// passes their time.
//
// Animators advance in the tween phase, after the frame's updates and sequences, on game
// time times `speed`; a trigger set during a frame is taken in the same frame. A trigger
// stays set until a transition from the current state takes it (or ResetTrigger). A
// transition restarts the target state from time 0; events at time 0 fire on entry.
#pragma once

#include <string>
#include <vector>

#include "engine/assets.h"
#include "engine/component.h"
#include "engine/world.h"

namespace tb {

class ComponentRegistry;

class Animator : public Component {
 public:
  static constexpr const char* kTypeName = "Animator";
  static void Register(ComponentRegistry& r);

  AssetRef<AnimatorController> controller;
  float speed = 1.0f;

  void SetTrigger(const std::string& trigger);
  void ResetTrigger(const std::string& trigger);
  // Jumps to a state (from time 0); unknown names log and do nothing.
  void Play(const std::string& state);
  // The current state's name ("" without a controller).
  std::string current_state() const;
  bool IsInState(const std::string& state) const { return current_state() == state; }
  // Seconds into the current state.
  float state_time() const { return time_; }

  // Advances by `dt` seconds (the animation system calls this).
  void Advance(float dt);

 protected:
  void Enabled() override;
  void Disabled() override;

 private:
  void Enter(int state);
  void FireEvents(float from, float to, bool inclusive_from);
  void Pose(float t);
  void CallEvent(const AnimatorController::Event& e);
  const AnimatorController* ctl() const { return controller.get(); }
  int state_ = -1;
  float time_ = 0.0f;
  bool entered_ = false;  // the state's time-0 events still to fire
  unsigned entries_ = 0;  // states entered so far (an event may switch state)
  std::vector<std::string> triggers_;
};

// Advances animators and particle systems (Phase::Tweens).
class AnimationSystem : public FrameSystem {
 public:
  void Run(World& world) override;
};

void InstallAnimation(World& world);

}  // namespace tb
