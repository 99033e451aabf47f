// The world's pause: the game's own work stands still while frames, real time and the systems
// that run while paused go on; on resume everything carries on where it stood.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/tween.h"
#include "engine/ui.h"
#include "support/test_world.h"

namespace {

using tb::testing::TestWorld;

// Counts the callbacks the world makes and notes whether each sequence got past its wait, so a
// test can compare the numbers before, during and after a pause.
class Busy : public tb::Component {
 public:
  // Needed only where a scene file names the type "Busy" and its command "Hit"; tests that add the
  // component directly do without it.
  static void Register(tb::ComponentRegistry& r) { r.Add<Busy>("Busy").Command("Hit", &Busy::Hit); }
  int starts = 0, updates = 0, invokes = 0, hits = 0, ups = 0;
  bool waited = false, waited_real = false;
  void Start() override { ++starts; }
  void Update() override { ++updates; }
  void Later() { ++invokes; }
  void Hit() { ++hits; }
  tb::Sequence Wait() {
    // The flag is set only after the wait ends, so a false `waited` means the sequence is still
    // suspended here.
    co_await tb::seconds(1.0);
    waited = true;
  }
  tb::Sequence WaitReal() {
    co_await tb::realtime(0.5);
    waited_real = true;
  }
};

// Counts its runs; paused frames skip it unless it says otherwise.
class CountingSystem : public tb::FrameSystem {
 public:
  explicit CountingSystem(bool while_paused) : while_paused_(while_paused) {}
  void Run(tb::World&) override { ++runs; }
  bool RunsWhilePaused() const override { return while_paused_; }
  int runs = 0;

 private:
  bool while_paused_;
};

// Keeps only the trace lines of kind "pause", in the order written, so comparing the result checks
// both how many changes were recorded and which way each went.
std::vector<bool> PauseLines(const tb::Trace& trace) {
  std::vector<bool> out;
  for (const auto& line : trace.lines()) {
    if (line["kind"] == "pause") out.push_back(line["paused"].get<bool>());
  }
  return out;
}

TEST(Pause, GameWorkStandsStillAndResumesWhereItStood) {
  TestWorld t;
  auto& o = t.world.CreateObject("o");
  auto* busy = o.AddComponent<Busy>();
  // Both systems sit in the same phase and differ only in what RunsWhilePaused returns, so any
  // difference in their runs comes from that answer.
  auto& game_system = t.world.AddSystem(tb::Phase::Tweens, std::make_unique<CountingSystem>(false));
  auto& ad_system = t.world.AddSystem(tb::Phase::Tweens, std::make_unique<CountingSystem>(true));
  auto& mover = t.world.CreateObject("mover");
  tb::TweenOptions linear;
  linear.ease = tb::Ease::Linear;
  tb::MoveTo(mover.transform(), {100, 0, 0}, 1.0f, false, linear);
  busy->StartSequence(busy->Wait());
  busy->Invoke(&Busy::Later, 0.5f);
  t.Frames(6);  // a tenth of a second of game time
  // These values are taken just before the pause; the checks below compare against them rather
  // than against fixed numbers.
  const int updates = busy->updates;
  const double game_time = t.world.clock().game_time;
  const double real_time = t.world.clock().real_time;
  const float x = mover.transform().position().x;

  t.world.SetPaused(true);
  t.world.SetTimeScale(0.5f);  // the pause is not the time scale, and leaves it alone
  // Created while the world is already paused, so its Start has to wait for the first frame after
  // the resume.
  t.world.CreateObject("late").AddComponent<Busy>();
  auto* late = t.world.Find("late")->GetComponent<Busy>();
  const int game_runs = game_system.runs, ad_runs = ad_system.runs;
  t.Seconds(3);
  EXPECT_EQ(busy->updates, updates);
  EXPECT_EQ(late->starts, 0);
  EXPECT_FALSE(busy->waited);
  EXPECT_EQ(busy->invokes, 0);
  EXPECT_EQ(mover.transform().position().x, x);
  EXPECT_EQ(game_system.runs, game_runs);
  // Six frames make a tenth of a second, so three seconds are 180 frames, and this system must run
  // in each of them.
  EXPECT_EQ(ad_system.runs, ad_runs + 180);
  EXPECT_DOUBLE_EQ(t.world.clock().game_time, game_time);
  EXPECT_EQ(t.world.clock().delta, 0.0f);
  EXPECT_NEAR(t.world.clock().real_time, real_time + 3.0, 1e-3);
  EXPECT_EQ(t.world.time_scale(), 0.5f);

  t.world.SetPaused(false);
  // Back to full speed before the timing checks: at scale 0.5 the 0.45 s below would bring only
  // 0.225 s of game time.
  t.world.SetTimeScale(1.0f);
  t.Frames(1);
  EXPECT_EQ(late->starts, 1);
  EXPECT_EQ(busy->updates, updates + 1);
  EXPECT_FALSE(busy->waited);  // 0.1 s of the sequence's 1 s had gone before the pause
  // The invoke is due at 0.5 s of game time: 0.1 s before the pause, one frame and 0.45 s make
  // about 0.57 s. The further 0.5 s brings the total to about 1.07 s, past the sequence's 1 s.
  t.Seconds(0.45);
  EXPECT_EQ(busy->invokes, 1);
  t.Seconds(0.5);
  EXPECT_TRUE(busy->waited);
  EXPECT_EQ(PauseLines(t.world.trace()), (std::vector<bool>{true, false}));
}

TEST(Pause, RealTimeWaitsStandStillToo) {
  TestWorld t;
  auto* busy = t.world.CreateObject("o").AddComponent<Busy>();
  busy->StartSequence(busy->WaitReal());
  t.world.SetPaused(true);
  // One second outlasts the 0.5 s real-time wait, so the sequence is due during the pause and
  // continues in the first frame after it.
  t.Seconds(1);
  EXPECT_FALSE(busy->waited_real);  // no sequence runs in a paused frame
  t.world.SetPaused(false);
  t.Frames(1);
  EXPECT_TRUE(busy->waited_real);
}

TEST(Pause, SettingTheSameStateAgainWritesNoLine) {
  TestWorld t;
  // A new world is not paused, so this call changes nothing; of the three calls only the second is
  // a change.
  t.world.SetPaused(false);
  t.world.SetPaused(true);
  t.world.SetPaused(true);
  EXPECT_EQ(PauseLines(t.world.trace()), (std::vector<bool>{true}));
}

class PausedPointer : public ::testing::Test {
 protected:
  void SetUp() override {
    // Must come before the parse, which looks up the component types and the button's command in
    // this registry.
    Busy::Register(t.registry);
    std::string err;
    auto d = tb::ParseSceneFile(R"({"objects": [
      {"name": "Logic", "components": [{"type": "Busy"}]},
      {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
        {"name": "Button", "components": [
          {"type": "RectTransform", "fields": {"anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]}},
          {"type": "Image"},
          {"type": "Button", "fields": {"onClick": [{"object": "Logic", "component": "Busy", "command": "Hit"}]}}]}]}]})",
                                "x.json", t.registry, nullptr, &err);
    // A fatal failure in SetUp keeps the test body from running, so no test goes on with `busy`
    // still null.
    ASSERT_TRUE(d) << err;
    tb::BuildObjects(t.world, *d, nullptr);
    busy = t.world.Find("Logic")->GetComponent<Busy>();
  }
  TestWorld t;
  Busy* busy = nullptr;
};

TEST_F(PausedPointer, PressesDuringThePauseNeverReachTheGame) {
  t.world.SetPaused(true);
  t.world.input().PushDown({100, 100});
  t.world.input().PushKey("A");
  t.Frames(1);
  EXPECT_FALSE(t.world.input().held());
  EXPECT_FALSE(t.world.input().KeyPressed("A"));
  // The release comes during the pause as well; the two frames after the resume would show a click
  // if the pair had merely been put off.
  t.world.input().PushUp({100, 100});
  t.Frames(1);
  t.world.SetPaused(false);
  t.Frames(2);
  EXPECT_EQ(busy->hits, 0);
  EXPECT_FALSE(t.world.input().held());
}

TEST_F(PausedPointer, APressHeldWhenThePauseBeginsIsCancelledWithoutAClick) {
  t.world.input().PushDown({100, 100});
  t.Frames(1);
  // Makes sure the press was really taken before the pause; otherwise the cancelling below would
  // prove nothing.
  ASSERT_TRUE(t.world.input().held());
  t.world.SetPaused(true);
  t.Frames(1);
  EXPECT_FALSE(t.world.input().held());
  t.world.input().PushUp({100, 100});  // the finger lifts off the ad
  t.Frames(1);
  t.world.SetPaused(false);
  t.Frames(2);
  EXPECT_EQ(busy->hits, 0);
  // The game's input works as before once the cover has gone.
  t.world.input().PushDown({100, 100});
  t.Frames(1);
  t.world.input().PushUp({100, 100});
  t.Frames(1);
  EXPECT_EQ(busy->hits, 1);
}

}  // namespace
