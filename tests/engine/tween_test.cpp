/*
 * Checks tweens in two forms: a Tween component that plays a list of specs by id, and free tweens
 * started by a function and followed through a handle. Spec and TweenScene set up an object whose
 * tweens stand still until a test plays them. The tests then step time and compare the transform
 * with the value expected at that moment.
 */
#include "engine/tween.h"

#include <gtest/gtest.h>

#include <glm/geometric.hpp>

#include "support/test_world.h"

namespace tb {
namespace {

using testing::TestWorld;

// Linear easing makes the expected values simple: half the duration is half the way.
TweenSpec Spec(std::string id, TweenKind kind, glm::vec3 to, float duration = 1.0f) {
  TweenSpec s;
  s.id = std::move(id);
  s.kind = kind;
  s.to = to;
  s.duration = duration;
  s.autoPlay = false;
  s.ease = Ease::Linear;
  return s;
}

struct TweenScene {
  TestWorld t;
  // Initialized from t, so t must stay declared above it.
  GameObject& o = t.world.CreateObject("Thing");
  Tween* tw = nullptr;
  explicit TweenScene(std::vector<TweenSpec> specs) {
    // Inactive while the list is filled in, so the component does not become active with its specs
    // still missing.
    o.SetActive(false);
    tw = o.AddComponent<Tween>();
    tw->tweens = std::move(specs);
    o.SetActive(true);
  }
};

TEST(Tween, MoveScaleAndRotateReachTheirEndsAndPlayPauseRestartWorkById) {
  TweenScene s({Spec("go", TweenKind::Move, {2.0f, 0.0f, 0.0f}),
                Spec("grow", TweenKind::Scale, {2.0f, 2.0f, 2.0f}),
                Spec("turn", TweenKind::Rotate, {0.0f, 0.0f, 90.0f})});
  Transform& tr = s.o.transform();
  s.t.Seconds(0.5);
  EXPECT_EQ(tr.local_position(), glm::vec3(0.0f));  // no autoPlay
  s.tw->Play("go");
  s.t.Seconds(0.5);
  // Half of the 1 second duration gives half of 2; the tolerance allows for whole frames.
  EXPECT_NEAR(tr.local_position().x, 1.0f, 0.02f);
  EXPECT_EQ(tr.local_scale(), glm::vec3(1.0f));  // other ids untouched
  s.tw->Pause("go");
  s.t.Seconds(0.5);
  EXPECT_NEAR(tr.local_position().x, 1.0f, 0.02f);
  s.tw->Play("go");
  // 0.5 + 0.6 seconds of play passes the duration, and the value stops at the end instead of
  // overshooting.
  s.t.Seconds(0.6);
  EXPECT_FLOAT_EQ(tr.local_position().x, 2.0f);
  EXPECT_TRUE(s.tw->IsComplete("go"));
  s.tw->Restart("go");  // back to the start value taken the first time
  // Restart puts the start value back at once, before a frame has run.
  EXPECT_FLOAT_EQ(tr.local_position().x, 0.0f);
  s.t.Seconds(1.1);
  EXPECT_FLOAT_EQ(tr.local_position().x, 2.0f);

  s.tw->Play("grow");
  s.tw->Play("turn");
  s.t.Seconds(1.1);
  EXPECT_FLOAT_EQ(tr.local_scale().y, 2.0f);
  EXPECT_NEAR(tr.local_euler_angles().z, 90.0f, 1e-3f);
}

TEST(Tween, PunchAndShakeSwingAroundTheStartAndSettleBackEvenWhenRestartedMidway) {
  // For punch and shake the vector is no end value, since both finish where they began.
  TweenSpec punch = Spec("p", TweenKind::Punch, {0.5f, 0.5f, 0.0f}, 0.4f);
  punch.property = TweenProperty::Scale;
  TweenScene s({punch, Spec("s", TweenKind::Shake, {0.3f, 0.3f, 0.0f}, 0.4f)});
  // Set before the first play, so this is the start position the shake must return to.
  s.o.transform().SetLocalPosition({1.0f, 2.0f, 3.0f});
  s.tw->RestartAll();
  bool moved = false, scaled = false;
  for (int i = 0; i < 12; ++i) {
    s.t.Frames(1);
    // Collected over several frames, because a swing may pass close to the start in one of them.
    moved |= glm::distance(s.o.transform().local_position(), glm::vec3(1.0f, 2.0f, 3.0f)) > 0.01f;
    scaled |= glm::distance(s.o.transform().local_scale(), glm::vec3(1.0f)) > 0.01f;
  }
  EXPECT_TRUE(moved);
  EXPECT_TRUE(scaled);
  s.tw->RestartAll();  // midway: the start values stay the first ones
  s.t.Seconds(0.5);
  EXPECT_LT(glm::distance(s.o.transform().local_position(), glm::vec3(1.0f, 2.0f, 3.0f)), 1e-4f);
  EXPECT_LT(glm::distance(s.o.transform().local_scale(), glm::vec3(1.0f)), 1e-4f);
}

TEST(Tween, OnlyAdvancesWhileEnabledOnAnActiveObject) {
  TweenScene s({Spec("go", TweenKind::Move, {2.0f, 0.0f, 0.0f})});
  s.tw->Play("go");
  s.t.Seconds(0.25);
  const float x = s.o.transform().local_position().x;
  s.o.SetActive(false);
  s.t.Seconds(0.5);
  s.o.SetActive(true);
  // Compared before another frame runs: time spent inactive is not made up on reactivation.
  EXPECT_FLOAT_EQ(s.o.transform().local_position().x, x);
}

TEST(FreeTweens, MoveToUsesOutQuadAndCompletes) {
  TestWorld t;
  GameObject& o = t.world.CreateObject("Thing");
  bool done = false;
  TweenHandle h = MoveTo(o.transform(), {4.0f, 0.0f, 0.0f}, 1.0f, /*local=*/false,
                         {.onComplete = [&] { done = true; }});
  t.Seconds(0.5);
  // Out-quad at 0.5 is 1 - 0.5 * 0.5 = 0.75, so x is near 3.
  EXPECT_NEAR(o.transform().position().x, 4.0f * 0.75f, 0.05f);  // out-quad at half time
  EXPECT_TRUE(IsTweening(t.world, h));
  t.Seconds(0.6);
  EXPECT_FLOAT_EQ(o.transform().position().x, 4.0f);
  EXPECT_TRUE(done);
  // The handle can still be asked about after its tween has ended.
  EXPECT_FALSE(IsTweening(t.world, h));
  EXPECT_FLOAT_EQ(Evaluate(Ease::OutQuad, 0.5f), 0.75f);
}

}  // namespace
}  // namespace tb
