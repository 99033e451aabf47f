// The balloon scene: one balloon on show at a time and a pump. Each stroke (onAnimStart,
// then balloonFill when the pump animation ends) blows the balloon up one stage; the sixth
// stroke bursts it and the seventh brings the next of the 17 balloons, in a fixed order that
// starts again after the last. On the way to balloons 5, 10 and 15 the ad overlay shows its
// simple variant.
//
// A balloon coming round again on a later pass is shown deflated (its stage tweens wound
// back) and each stage restarts its tween rather than merely playing it, so it inflates as
// it did the first time; a tween already played to its end would otherwise stay there.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/animator.h"
#include "engine/audio.h"
#include "engine/component.h"
#include "engine/field_codec.h"
#include "engine/world.h"

namespace tb {
class ComponentRegistry;
}

namespace toybox {

class balloonController : public tb::Component {
 public:
  static constexpr const char* kTypeName = "balloonController";
  static void Register(tb::ComponentRegistry& r);

  static constexpr std::int32_t kStages = 5;  // inflation stages "b1" to "b5"
  static constexpr std::int32_t kBurst = 5;   // the stroke step that bursts the balloon
  static constexpr std::int32_t kNext = 6;    // the stroke step that brings the next one
  static constexpr std::int32_t kLastBalloon = 16;
  static constexpr float kBurstRise = 0.5f;  // the burst shows this far above the centre

  std::vector<tb::ObjectRef> balloon;   // the 17 balloons, each with tweens "b1" to "b5"
  tb::Ref<tb::Animator> anim;           // the pump; trigger "play" runs one stroke
  std::int32_t num = 0;                 // step reached on the current balloon, 0 to 6
  std::int32_t balloonNum = 0;          // the balloon on show
  bool fillBalloon = false;             // a stroke is under way
  tb::TemplateRef particle;             // the burst effect
  tb::Ref<tb::AudioSource> balloonGas;  // the pump's gas sound
  tb::ObjectRef particleObj;            // the current balloon's burst, removed with it

  // Starts a pump stroke unless one is under way.
  void onAnimStart();
  // One stroke's effect (bound to the end of the pump animation).
  void balloonFill();
  void HomeButton();

 protected:
  void Start() override;

 private:
  tb::GameObject* OnShow() const;
};

}  // namespace toybox
