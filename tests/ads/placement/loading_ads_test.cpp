// The ad service's loading overlay: the interstitial at 0.2 s, the callback at 0.3 s, and the
// overlay gone at 0.3 s or 0.4 s, all on game time.
#include "ads/placement/loading_ads.h"

#include <gtest/gtest.h>

#include "ads/fake_ad_layer.h"
#include "app/trace_lines.h"
#include "support/test_world.h"

namespace {

using tb::testing::TestWorld;
using toybox::testing::AdCalls;

struct LoadingOverlay : ::testing::Test {
  TestWorld t;
  toybox::Handler* ads = nullptr;
  tb::GameObject* loading = nullptr;
  int notified = 0;
  void SetUp() override {
    ads = &toybox::testing::AddAdService(t.world);
    loading = &t.world.CreateObject("Loading", &ads->object());
    loading->SetActive(false);
    loading->AddComponent<toybox::LoadingAds>()->handler = ads;
    ads->Loading = tb::ObjectRef(loading);
    t.Frames(1);
  }
  // Frames until the step after `seconds` of game time from now.
  void At(double seconds) { t.Frames(static_cast<int>(seconds * 60 + 0.5)); }
};

TEST_F(LoadingOverlay, TimeScaledOverlayAsksAtPointTwoRunsTheCallbackAndHidesAtPointThree) {
  ads->ShowInt([this] { ++notified; }, true);
  EXPECT_TRUE(loading->active_self());
  At(0.19);
  EXPECT_EQ(AdCalls(t.world), std::vector<std::string>{"ShowInt"});
  At(0.02);
  EXPECT_EQ(AdCalls(t.world), (std::vector<std::string>{"ShowInt", "ShowInterstitialAd"}));
  EXPECT_EQ(notified, 0);
  At(0.1);
  EXPECT_EQ(notified, 1);
  EXPECT_FALSE(loading->active_self());
}

TEST_F(LoadingOverlay, OtherwiseItHidesAFurtherPointOneLaterAndKeepsTheCallback) {
  ads->ShowInt([this] { ++notified; }, false);
  At(0.31);
  EXPECT_EQ(notified, 1);
  EXPECT_TRUE(loading->active_self());
  At(0.1);
  EXPECT_FALSE(loading->active_self());
  EXPECT_TRUE(toybox::LoadingAds::Notify(t.world));  // kept until the next ShowInt
  // Switched on again without a new ShowInt, the kept callback runs again.
  loading->SetActive(true);
  At(0.45);
  EXPECT_EQ(notified, 2);
}

TEST_F(LoadingOverlay, StandsStillWhileTheTimeScaleIsZero) {
  t.world.SetTimeScale(0.0f);
  ads->ShowInt([this] { ++notified; }, true);
  At(2.0);
  EXPECT_EQ(AdCalls(t.world), std::vector<std::string>{"ShowInt"});
  EXPECT_TRUE(loading->active_self());
  t.world.SetTimeScale(1.0f);
  At(0.35);
  EXPECT_EQ(notified, 1);
  EXPECT_FALSE(loading->active_self());
}

TEST_F(LoadingOverlay, ACallbackThatStartsAnotherShowIntReplacesItselfSafely) {
  int second = 0;
  ads->ShowInt(
      [this, &second] {
        ++notified;
        ads->ShowInt([&second] { ++second; }, true);
      },
      true);
  At(0.32);
  EXPECT_EQ(notified, 1);
  EXPECT_EQ(second, 0);
}

}  // namespace
