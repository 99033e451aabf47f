// The 3-second ad overlay in its pause and simple variants, and its single live instance.
#include <gtest/gtest.h>

#include "ads/fake_ad_layer.h"
#include "ads/placement/ads_manager.h"
#include "ads/placement/calling_ads_fun.h"
#include "app/trace_lines.h"
#include "support/test_world.h"

namespace {

using tb::testing::TestWorld;
using toybox::adsManager;
using toybox::testing::LinesOf;

// Builds the overlay by hand: a root carrying adsManager, with the canvas and the ad object as
// children, both off until an ad is asked for. The frame step lets the manager become the world's
// live instance, which SetUp asserts before a test relies on it.
struct Overlay : ::testing::Test {
  TestWorld t;
  adsManager* overlay = nullptr;
  tb::GameObject* canvas = nullptr;
  tb::GameObject* ad = nullptr;
  void SetUp() override {
    auto& root = t.world.CreateObject("AdsOverlay");
    canvas = &t.world.CreateObject("AdCanvas", &root);
    ad = &t.world.CreateObject("AdObject", &root);
    ad->AddComponent<toybox::callingAdsFun>();
    canvas->SetActive(false);
    ad->SetActive(false);
    overlay = root.AddComponent<adsManager>();
    overlay->canvasObject = tb::ObjectRef(canvas);
    overlay->adsObject = tb::ObjectRef(ad);
    t.Frames(1);
    ASSERT_EQ(adsManager::instance(t.world), overlay);
  }
  // Lists each traced change of the time scale in order, including those a test makes itself.
  std::vector<float> TimeScales() {
    std::vector<float> out;
    for (auto& l : LinesOf(t.world, "timescale")) out.push_back(l["value"].get<float>());
    return out;
  }
};

// The scale starts at 0.5 to show that the pause does not restore it: the trace reads 0.5, 0, then
// 1.
TEST_F(Overlay, PauseStopsGameTimeForThreeRealSecondsThenRunsAtOneWhateverItWas) {
  t.world.SetTimeScale(0.5f);
  const double game0 = t.world.clock().game_time;
  overlay->showInterstitial_Pause(true);
  EXPECT_TRUE(canvas->active_self());
  EXPECT_TRUE(ad->active_self());
  t.Seconds(2.9);
  EXPECT_EQ(t.world.time_scale(), 0.0f);
  EXPECT_DOUBLE_EQ(t.world.clock().game_time, game0);
  EXPECT_TRUE(canvas->active_self());
  // Brings the total to 3.05 s, just past the three real seconds; at 2.9 s the overlay was still
  // up.
  t.Seconds(0.15);
  EXPECT_EQ(t.world.time_scale(), 1.0f);
  EXPECT_FALSE(canvas->active_self());
  EXPECT_FALSE(ad->active_self());
  EXPECT_EQ(TimeScales(), (std::vector<float>{0.5f, 0.0f, 1.0f}));
}

TEST_F(Overlay, SimpleVariantRunsOnGameTimeAndLeavesTheTimeScaleAlone) {
  t.world.SetTimeScale(0.5f);
  overlay->showInterstitial_Pause(false);
  // At half speed three game seconds take six real ones: 5.9 s gives 2.95 and the further 0.2 s
  // gives 3.05.
  t.Seconds(5.9);  // 2.95 s of game time
  EXPECT_TRUE(canvas->active_self());
  t.Seconds(0.2);
  EXPECT_FALSE(canvas->active_self());
  EXPECT_FALSE(ad->active_self());
  EXPECT_EQ(t.world.time_scale(), 0.5f);
}

TEST_F(Overlay, SimpleAskedDuringAPauseWaitsForItThenCountsItsOwnThreeSeconds) {
  overlay->showInterstitial_Pause(true);
  t.Seconds(1.0);
  overlay->showInterstitial_Pause(false);
  ASSERT_EQ(t.world.scheduler().running(), 2u);
  t.Seconds(2.1);  // the pause is over and has hidden both objects
  EXPECT_EQ(t.world.time_scale(), 1.0f);
  EXPECT_FALSE(canvas->active_self());
  EXPECT_EQ(t.world.scheduler().running(), 1u);  // the simple one has not counted yet
  t.Seconds(2.8);
  EXPECT_EQ(t.world.scheduler().running(), 1u);
  t.Seconds(0.3);
  EXPECT_EQ(t.world.scheduler().running(), 0u);
  EXPECT_FALSE(canvas->active_self());
}

TEST_F(Overlay, AdObjectLoadsAnInterstitialAsTheOverlayOpensAndShowsItAsItCloses) {
  toybox::testing::AddAdService(t.world);
  t.Frames(1);
  overlay->showInterstitial_Pause(false);
  // No frame is stepped first, so the load must be asked for within the call that opens the
  // overlay.
  EXPECT_EQ(toybox::testing::AdCalls(t.world), std::vector<std::string>{"LoadInterstitialAd"});
  t.Seconds(3.1);
  EXPECT_EQ(toybox::testing::AdCalls(t.world),
            (std::vector<std::string>{"LoadInterstitialAd", "ShowInterstitialAd"}));
}

TEST_F(Overlay, FirstCopyStaysAcrossScenesAndALaterCopyRemovesItself) {
  auto& second = t.world.CreateObject("AnotherOverlay");
  second.AddComponent<adsManager>();
  t.Frames(2);
  EXPECT_EQ(adsManager::instance(t.world), overlay);
  EXPECT_EQ(t.world.Find("AnotherOverlay"), nullptr);
  // A scene change keeps the first; the scene's own copy goes.
  t.LoadContent("BaloonScene");
  t.Frames(2);
  EXPECT_EQ(adsManager::instance(t.world), overlay);
  // Finding the first instance is not enough; the count shows that no extra copy is left beside
  // it.
  ASSERT_EQ(t.world.FindObjectsOfType<adsManager>().size(), 1u);
}

// Here the overlay comes from the scene's own content and not from the fixture, and the same one
// must still be the single instance after the next scene loads.
TEST(OverlayInScene, AToySceneOpenedOnItsOwnBringsItsOwnOverlay) {
  TestWorld t;
  t.LoadContent("FruitCollecting");
  t.Frames(1);
  adsManager* overlay = adsManager::instance(t.world);
  ASSERT_NE(overlay, nullptr);
  t.world.LoadScene("BulbScene");
  t.Frames(2);
  EXPECT_EQ(adsManager::instance(t.world), overlay);
  EXPECT_EQ(t.world.FindObjectsOfType<adsManager>().size(), 1u);
}

}  // namespace
