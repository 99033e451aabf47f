// Balloon inflating on the "BaloonScene" scene: strokes through the pump's animation, the
// stages, burst and next balloon, and the simple overlay before every fifth balloon.
#include <gtest/gtest.h>

#include <glm/geometric.hpp>
#include <string>
#include <vector>

#include "ads/fake_ad_layer.h"
#include "app/trace_lines.h"
#include "engine/transform.h"
#include "engine/tween.h"
#include "modes/toys/balloon_controller.h"
#include "support/test_world.h"

namespace {

using tb::testing::TestWorld;
using toybox::balloonController;
using namespace toybox::testing;

// Kept apart from the fixture so that a plain TEST can load the scene without an overlay. Nothing
// is loaded until Load is called, which lets a test add services to the world first.
struct BalloonRig {
  TestWorld t;
  balloonController* pump = nullptr;
  FakeOverlay* overlay = nullptr;
  void Load(bool with_overlay = true) {
    if (with_overlay) overlay = &AddOverlay(t.world);
    t.LoadContent("BaloonScene");
    t.Frames(1);
    pump = t.world.FindObjectOfType<balloonController>();
    ASSERT_NE(pump, nullptr);
    // The scene brings an overlay object of its own, so leaving out the fake is not enough. The
    // extra frame lets the destruction finish.
    if (!with_overlay) {
      t.world.Destroy(*t.world.Find("AdsOverlay"));
      t.Frames(1);
    }
  }
  // One stroke as the player makes it: the pump's animation ends in balloonFill.
  void Stroke() {
    // The 0.6 seconds cover the whole animation; a shorter wait would let the next press fall
    // inside this stroke and be ignored.
    pump->onAnimStart();
    t.Seconds(0.6);
  }
  tb::GameObject* Balloon(int i) { return pump->balloon[static_cast<std::size_t>(i)].get(); }
  std::vector<int> Shown() {
    std::vector<int> out;
    for (int i = 0; i < 17; ++i) {
      if (Balloon(i)->active_self()) out.push_back(i);
    }
    return out;
  }
};

struct Pump : ::testing::Test, BalloonRig {};

TEST_F(Pump, OnlyTheFirstBalloonShowsAtTheStart) {
  Load();
  EXPECT_EQ(pump->balloon.size(), 17u);
  EXPECT_EQ(Shown(), std::vector<int>{0});
}

// Strokes one to five inflate, the sixth bursts and the seventh brings balloon 1 with num back at
// 0. Tests that need a number of balloons therefore use multiples of seven strokes.
TEST_F(Pump, SevenStrokesInflateFiveTimesBurstThenBringTheNextBalloon) {
  Load();
  const glm::vec3 start_scale = Balloon(0)->transform().local_scale();
  float last = start_scale.x;
  for (int s = 0; s < 5; ++s) {
    Stroke();
    EXPECT_EQ(pump->num, s + 1);
    EXPECT_GT(Balloon(0)->transform().local_scale().x, last) << "stage " << s + 1;
    last = Balloon(0)->transform().local_scale().x;
  }
  // Gives the last growth tween time to end before its completion is checked.
  t.Seconds(0.3);
  EXPECT_TRUE(Balloon(0)->GetComponent<tb::Tween>()->IsComplete("b5"));
  Stroke();  // burst
  EXPECT_EQ(Shown(), std::vector<int>{});
  tb::GameObject* burst = pump->particleObj.get();
  ASSERT_NE(burst, nullptr);
  // The burst effect appears half a unit above the balloon's own position.
  const glm::vec3 want = Balloon(0)->transform().position() + glm::vec3(0, 0.5f, 0);
  EXPECT_LT(glm::distance(burst->transform().position(), want), 1e-4f);
  Stroke();  // next
  EXPECT_EQ(Shown(), std::vector<int>{1});
  EXPECT_EQ(pump->num, 0);
  EXPECT_EQ(pump->balloonNum, 1);
  EXPECT_FALSE(pump->particleObj);
}

TEST_F(Pump, PressingThePumpTwiceQuicklyPlaysOneStrokeAndOneGasSound) {
  Load();
  pump->onAnimStart();
  // Three frames are far shorter than a stroke, so the second press arrives while the first is
  // still playing.
  t.Frames(3);
  pump->onAnimStart();
  t.Seconds(0.7);
  EXPECT_EQ(pump->num, 1);
  int gas = 0;
  for (const auto& l : LinesOf(t.world, "sound")) gas += l["clip"] == "toys_gas";
  EXPECT_EQ(gas, 1);
  EXPECT_FALSE(pump->fillBalloon);
}

TEST_F(Pump, TheSimpleOverlayComesOnTheWayTo5_10And15AndNeverFrom16To0) {
  Load();
  std::vector<int> asked_before;  // the balloon reached when each ask came
  // 17 balloons of seven strokes make 119, one full round back to balloon 0. Comparing the ask
  // count around each stroke ties an ask to the balloon showing after it.
  for (int n = 0; n < 17 * 7; ++n) {
    const int asks = overlay->asks;
    Stroke();
    if (overlay->asks != asks) asked_before.push_back(pump->balloonNum);
  }
  EXPECT_EQ(asked_before, (std::vector<int>{5, 10, 15}));
  EXPECT_EQ(overlay->pause_panels, (std::vector<bool>{false, false, false}));
  EXPECT_EQ(pump->balloonNum, 0);
  EXPECT_EQ(Shown(), std::vector<int>{0});
}

TEST_F(Pump, ABalloonComingRoundAgainStartsDeflated) {
  Load();
  const float small = Balloon(0)->transform().local_scale().x;
  for (int n = 0; n < 17 * 7; ++n) Stroke();
  // The scale must be back at its starting value before the next stroke; otherwise the second
  // round would begin from the size reached at the burst.
  EXPECT_NEAR(Balloon(0)->transform().local_scale().x, small, 1e-4f);
  Stroke();
  t.Seconds(0.3);
  const float first_pass_stage1 = 0.75f;  // the scene's "b1" target
  EXPECT_NEAR(Balloon(0)->transform().local_scale().x, first_pass_stage1, 1e-3f);
}

TEST(BalloonAlone, WithoutAnOverlayTheBalloonsGoOn) {
  BalloonRig r;
  r.Load(false);
  ASSERT_EQ(toybox::AdOverlay::instance(r.t.world), nullptr);
  // 42 strokes go past balloon 5, where an overlay would be asked for. A time scale of 1 shows
  // that the game was not left paused.
  for (int n = 0; n < 6 * 7; ++n) r.Stroke();
  EXPECT_EQ(r.pump->balloonNum, 6);
  EXPECT_EQ(r.t.world.time_scale(), 1.0f);
}

TEST_F(Pump, MusicVolumeOnArrivalAndHomeButton) {
  // Added before Load so that the music is turned down as the scene starts.
  AddAdService(t.world);
  Load();
  EXPECT_FLOAT_EQ(MusicVolume(t.world), 0.2f);
  pump->HomeButton();
  EXPECT_EQ(t.prefs.GetInt("showAds", 0), 5);
  EXPECT_EQ(t.prefs.GetString("sceneName", ""), "ModeSelection");
}

}  // namespace
