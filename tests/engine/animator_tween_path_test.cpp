// Animator triggers with clip events, and tweens that follow paths.
#include <gtest/gtest.h>

#include <glm/geometric.hpp>

#include "engine/animator.h"
#include "engine/assets.h"
#include "engine/registry.h"
#include "engine/tween.h"
#include "support/test_world.h"

namespace {

using tb::testing::TestWorld;

// Counts how often the clip event reaches it. The class is registered under "PumpProbe" with a
// command called "fill", so an event that names that command ends up in fill() and the tests can
// read the total.
class Pump : public tb::Component {
 public:
  static void Register(tb::ComponentRegistry& r) {
    r.Add<Pump>("PumpProbe").Command("fill", &Pump::fill);
  }
  int fills = 0;
  void fill() { ++fills; }
};

// Idle, and a half-second stroke whose end fires "fill" and goes back to Idle.
tb::AnimatorController PumpController() {
  tb::AnimatorController c;
  c.name = "pumpProbe";
  tb::AnimatorController::State idle;
  idle.name = "Idle";
  idle.loop = true;
  tb::AnimatorController::State stroke;
  stroke.name = "Stroke";
  stroke.duration = 0.5f;
  stroke.next = "Idle";
  // The event sits at 0.5, exactly the clip's duration, so it has to fire on the frame that also
  // moves on to Idle. An animator that left the state before handling the last moment would lose
  // it.
  stroke.events.push_back({0.5f, "", "fill", nlohmann::json::array()});
  // Height dips to half at 0.25 s and is back to full at 0.5 s, which gives the tests a visible
  // midpoint to look for.
  stroke.scale = {{0.0f, {1, 1, 1}}, {0.25f, {1, 0.5f, 1}}, {0.5f, {1, 1, 1}}};
  c.states = {idle, stroke};
  c.transitions = {{"Idle", "Stroke", "play"}};
  return c;
}

struct AnimatorEvents : ::testing::Test {
  TestWorld t;
  tb::Animator* anim = nullptr;
  Pump* pump = nullptr;
  // The controller goes into the world's assets before the animator looks it up by name, and the
  // Pump sits on the same object as the animator whose event calls it.
  void SetUp() override {
    Pump::Register(t.registry);
    tb::Assets::Of(t.world).AddAnimator(PumpController());
    auto& o = t.world.CreateObject("Pump");
    pump = o.AddComponent<Pump>();
    anim = o.AddComponent<tb::Animator>();
    anim->controller = tb::AssetRef<tb::AnimatorController>::Named(t.world, "pumpProbe");
  }
};

TEST_F(AnimatorEvents, TriggerRunsTheClipWhoseEndEventFiresOnce) {
  t.Frames(2);
  EXPECT_EQ(anim->current_state(), "Idle");
  anim->SetTrigger("play");
  t.Frames(1);
  EXPECT_EQ(anim->current_state(), "Stroke");
  // About halfway through the stroke the y scale is near its 0.5 key. The limit of 0.6 leaves room
  // for the frame already spent on the trigger.
  t.Seconds(0.25);
  EXPECT_LT(anim->transform().local_scale().y, 0.6f);
  // 0.25 + 0.3 s passes the clip's 0.5 s, so the end event has fired and Idle has taken over. The
  // further second below shows that neither the looping Idle nor a stale stroke fires it again.
  t.Seconds(0.3);
  EXPECT_EQ(pump->fills, 1);
  EXPECT_EQ(anim->current_state(), "Idle");
  t.Seconds(1.0);
  EXPECT_EQ(pump->fills, 1);
}

TEST_F(AnimatorEvents, ClipStandsStillAtTimeScaleZero) {
  t.Frames(1);
  anim->SetTrigger("play");
  // The trigger is already set when time stops. Two seconds would hold the clip four times over,
  // yet no event may fire; once the scale is 1 again, 0.6 s is enough to finish it.
  t.world.SetTimeScale(0.0f);
  t.Seconds(2.0);
  EXPECT_EQ(pump->fills, 0);
  t.world.SetTimeScale(1.0f);
  t.Seconds(0.6);
  EXPECT_EQ(pump->fills, 1);
}

struct TweenPaths : ::testing::Test {
  TestWorld t;
  tb::Tween* tween = nullptr;
  tb::GameObject* obj = nullptr;
  void SetUp() override {
    obj = &t.world.CreateObject("Flyer");
    obj->transform().SetLocalPosition({0, 0, 0});
    tween = obj->AddComponent<tb::Tween>();
    // Three paths on one Tween that differ in id and x, so the end position tells which one ran.
    // For "m3" the points are (5, 10) and then (10, -20); "m1" mirrors them to negative x and "m2"
    // stays at x = 0.
    for (auto [id, x] : {std::pair{"m1", -10.0f}, {"m2", 0.0f}, {"m3", 10.0f}}) {
      tb::TweenSpec s;
      s.id = id;
      s.kind = tb::TweenKind::Path;
      s.path = {{x * 0.5f, 10, 0}, {x, -20, 0}};
      s.pathType = tb::PathType::Linear;
      s.duration = 2.0f;
      s.ease = tb::Ease::Linear;
      s.autoPlay = false;
      tween->Add(s);
    }
  }
};

TEST_F(TweenPaths, RestartByIdFliesOnlyThatPathFromTheStartToItsLastPoint) {
  t.Frames(2);
  EXPECT_EQ(obj->transform().local_position(), glm::vec3(0));  // autoPlay off
  tween->Restart("m3");
  EXPECT_TRUE(tween->IsPlaying("m3"));
  EXPECT_FALSE(tween->IsPlaying("m1"));
  t.Seconds(1.0);
  const glm::vec3 mid = obj->transform().local_position();
  // A positive x halfway through can come from "m3" alone, as the other two paths have x at zero
  // or below.
  EXPECT_GT(mid.x, 0.0f);
  // 1.0 + 1.1 s is just past the 2 s duration, so the object must rest on the last point and not
  // run beyond it.
  t.Seconds(1.1);
  EXPECT_NEAR(obj->transform().local_position().x, 10.0f, 1e-3f);
  EXPECT_NEAR(obj->transform().local_position().y, -20.0f, 1e-3f);
  EXPECT_TRUE(tween->IsComplete("m3"));
}

TEST_F(TweenPaths, PathPassesItsWaypointsEvenlyByLength) {
  const std::vector<glm::vec3> pts = {{0, 0, 0}, {3, 0, 0}, {3, 1, 0}};
  // The legs are 3 and 1 long, 4 in all, so 0.75 lands 3 units along, right on the corner (3, 0,
  // 0). Sharing time equally between the legs would give (3, 0.5, 0) and fail the y check.
  const glm::vec3 p = tb::EvaluatePath(pts, tb::PathType::Linear, 0.75f);
  EXPECT_NEAR(p.x, 3.0f, 1e-4f);
  EXPECT_NEAR(p.y, 0.0f, 1e-4f);
  const glm::vec3 cm = tb::EvaluatePath(pts, tb::PathType::CatmullRom, 1.0f);
  EXPECT_NEAR(glm::distance(cm, pts.back()), 0.0f, 1e-4f);
}

TEST_F(TweenPaths, PauseHoldsThePathAndPlayResumesIt) {
  t.Frames(1);
  tween->Restart("m1");
  t.Seconds(0.5);
  tween->PauseAll();
  const glm::vec3 held = obj->transform().local_position();
  t.Seconds(1.0);
  // Exact equality is meant here: a paused path may not move the object at all, even by a rounding
  // error.
  EXPECT_EQ(obj->transform().local_position(), held);
  tween->Play("m1");
  // Roughly 0.5 s of the 2 s had been played before the pause, so the 1.5 s left fit into these
  // two seconds and the path ends at x = -10.
  t.Seconds(2.0);
  EXPECT_NEAR(obj->transform().local_position().x, -10.0f, 1e-3f);
}

}  // namespace
