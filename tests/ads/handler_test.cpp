#include "ads/handler.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ads/fake_ad_layer.h"
#include "ads/placement/loading_ads.h"
#include "app/trace_lines.h"
#include "support/test_world.h"

namespace toybox {
namespace {

using tb::testing::TestWorld;
using testing::AdCalls;
using testing::LinesOf;
using testing::RecordingAds;

// One starting value of a, the number of calls made, the formats they should try and the value a
// should end with.
struct AlternationCase {
  std::int32_t a;  // as set in the editor
  int calls;
  std::vector<std::string> tried;
  std::int32_t a_after;
};

// Nothing is ever loaded here, so no call shows an ad: the alternation still moves.
TEST(Handler, ShowRewardedAdsBothAlternatesFormatsThroughA) {
  // With a at 0 a call tries the video and sets a to 1; at 1 it tries the interstitial and sets it
  // back to 0. Three calls from 0 therefore go 0, 1, 0, 1. Other values, such as 2 or -1, try
  // nothing and stay as they are.
  const AlternationCase cases[] = {
      {0, 3, {"video", "interstitial", "video"}, 1},
      {1, 2, {"interstitial", "video"}, 1},
      {2, 3, {}, 2},
      {-1, 1, {}, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("a = " + std::to_string(c.a));
    TestWorld t;
    auto& ads = testing::AddAdService<RecordingAds>(t.world);
    ads.a = c.a;
    for (int i = 0; i < c.calls; ++i) ads.ShowRewardedAdsBoth([] {});
    EXPECT_EQ(ads.shown, c.tried);
    EXPECT_EQ(ads.a, c.a_after);
    // One line per call of the scene, none for the format it picked.
    EXPECT_EQ(AdCalls(t.world), std::vector<std::string>(c.calls, "ShowRewardedAdsBoth"));
  }
}

// The recording service keeps the reward instead of paying it, which lets the test look at the log
// both before and after payment.
TEST(Handler, ShowRewardVideoRewardsThroughGiveRewardWhenPaid) {
  TestWorld t;
  auto& ads = testing::AddAdService<RecordingAds>(t.world);
  ads.ShowRewardVideo();
  ASSERT_EQ(ads.shown, std::vector<std::string>{"video"});
  EXPECT_EQ(AdCalls(t.world), std::vector<std::string>{"ShowRewardVideo"});
  EXPECT_TRUE(t.world.log().lines().empty()) << "no reward before the ad pays it";
  ASSERT_TRUE(ads.pending);
  // Stands for the ad paying out: the stored reward must lead to one log line containing
  // RewardGiven.
  ads.pending();
  ASSERT_EQ(t.world.log().lines().size(), 1u);
  EXPECT_NE(t.world.log().lines()[0].find("RewardGiven"), std::string::npos);
}

// The loading overlay: an inactive child of the service's object carrying LoadingAds.
LoadingAds& AddLoadingOverlay(Handler& ads) {
  tb::GameObject& overlay = ads.world().CreateObject("LoadingOverlay", &ads.object());
  // Switched off before LoadingAds is added, so it is ShowInt that first switches the overlay on.
  overlay.SetActive(false);
  auto* loading = overlay.AddComponent<LoadingAds>();
  ads.Loading = tb::ObjectRef(&overlay);
  return *loading;
}

TEST(Handler, ShowIntSwitchesTheOverlayOnEvenWithoutACallback) {
  TestWorld t;
  auto& ads = testing::AddAdService(t.world);
  LoadingAds& loading = AddLoadingOverlay(ads);
  // Notify returns a reference to the stored callback, so this plants an old one that fails the
  // test if it is ever run.
  LoadingAds::Notify(t.world) = [] { FAIL() << "an earlier callback must not survive"; };

  ads.ShowInt({}, true);
  EXPECT_TRUE(loading.object().active_in_hierarchy());
  EXPECT_TRUE(loading.IsTimeScaled);
  EXPECT_FALSE(LoadingAds::Notify(t.world)) << "the empty callback replaces the old one";
  const auto calls = LinesOf(t.world, "adcall");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0]["op"], "ShowInt");
  // Just the flag is traced; the callback does not appear among the arguments.
  EXPECT_EQ(calls[0]["args"], nlohmann::ordered_json::array({true}));
}

TEST(Handler, ASecondShowIntReplacesTheStoredCallback) {
  TestWorld t;
  auto& ads = testing::AddAdService(t.world);
  LoadingAds& loading = AddLoadingOverlay(ads);
  std::vector<int> ran;
  ads.ShowInt([&] { ran.push_back(1); }, true);
  ads.ShowInt([&] { ran.push_back(2); }, false);
  // The second call replaces the flag as well as the callback.
  EXPECT_FALSE(loading.IsTimeScaled);
  ASSERT_TRUE(LoadingAds::Notify(t.world));
  // Runs the stored callback directly, so the result does not depend on the overlay's timing.
  LoadingAds::Notify(t.world)();
  EXPECT_EQ(ran, std::vector<int>{2});
}

TEST(Handler, ShowIntWithNoOverlayStillStoresTheCallback) {
  TestWorld t;
  auto& ads = testing::AddAdService(t.world);
  // Loading was never set on this service, so there is no overlay to switch on, yet the callback
  // must still be stored.
  ads.ShowInt([] {}, false);
  EXPECT_TRUE(LoadingAds::Notify(t.world));
}

// A row that gives no args expects an empty argument list, not a missing one.
struct TracedCase {
  const char* op;
  std::function<void(Handler&)> call;
  nlohmann::ordered_json args = nlohmann::ordered_json::array();
};

// Outside checks read these names: each call a scene makes is one line, exactly so named.
TEST(Handler, EveryOperationWritesOneAdcallLine) {
  // Rewards and callbacks are left out of args, and AdPosition::Center is written as the number 6.
  // ShowRewardedAdsBoth and ShowRewardVideo go on to a rewarded format inside the service, but
  // that inner step must not add a line of its own.
  const TracedCase cases[] = {
      {"IsInterstitialAdReady", [](Handler& h) { EXPECT_FALSE(h.IsInterstitialAdReady()); }},
      {"ShowInterstitialAd", [](Handler& h) { h.ShowInterstitialAd(); }},
      {"LoadInterstitialAd", [](Handler& h) { h.LoadInterstitialAd(); }},
      {"IsSmallFirstBannerReady", [](Handler& h) { EXPECT_FALSE(h.IsSmallFirstBannerReady()); }},
      {"Load_SmallBanner1", [](Handler& h) { h.Load_SmallBanner1(); }},
      {"Show_SmallBanner1", [](Handler& h) { h.Show_SmallBanner1(); }},
      {"Hide_SmallBanner1Event", [](Handler& h) { h.Hide_SmallBanner1Event(); }},
      {"IsSecondBannerReady", [](Handler& h) { EXPECT_FALSE(h.IsSecondBannerReady()); }},
      {"Load_SmallBanner2", [](Handler& h) { h.Load_SmallBanner2(); }},
      {"Show_SmallBanner2", [](Handler& h) { h.Show_SmallBanner2(); }},
      {"Hide_SmallBanner2Event", [](Handler& h) { h.Hide_SmallBanner2Event(); }},
      {"IsMediumBannerReady", [](Handler& h) { EXPECT_FALSE(h.IsMediumBannerReady()); }},
      {"LoadMediumBanner", [](Handler& h) { h.LoadMediumBanner(); }},
      {"ShowMediumBanner", [](Handler& h) { h.ShowMediumBanner(AdPosition::Center); },
       nlohmann::ordered_json::array({6})},
      {"HideMediumBannerEvent", [](Handler& h) { h.HideMediumBannerEvent(); }},
      {"IsRewardedAdReady", [](Handler& h) { EXPECT_FALSE(h.IsRewardedAdReady()); }},
      {"LoadRewardedVideo", [](Handler& h) { h.LoadRewardedVideo(); }},
      {"ShowRewardedVideo", [](Handler& h) { h.ShowRewardedVideo([] {}); }},
      {"LoadRewardedInterstitial", [](Handler& h) { h.LoadRewardedInterstitial(); }},
      {"ShowRewardedInterstitialAd", [](Handler& h) { h.ShowRewardedInterstitialAd([] {}); }},
      {"IsRewardedInterstitialAdReady",
       [](Handler& h) { EXPECT_FALSE(h.IsRewardedInterstitialAdReady()); }},
      {"ShowInt", [](Handler& h) { h.ShowInt({}, false); }, nlohmann::ordered_json::array({false})},
      {"ShowRewardedAdsBoth", [](Handler& h) { h.ShowRewardedAdsBoth([] {}); }},
      {"ShowRewardVideo", [](Handler& h) { h.ShowRewardVideo(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.op);
    // A new world for each row keeps the trace to the one call under test.
    TestWorld t;
    auto& ads = testing::AddAdService(t.world);
    c.call(ads);
    const auto calls = LinesOf(t.world, "adcall");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0]["op"], c.op);
    EXPECT_EQ(calls[0]["args"], c.args);
  }
}

// The splash's ad layer: once switched on, it stays through scene changes with its music
// and its loading overlay.
TEST(Handler, TheSplashAdLayerSurvivesSceneChanges) {
  TestWorld t;
  t.LoadContent("Splash");
  EXPECT_EQ(Handler::Find(t.world), nullptr) << "off until the splash switches it on";
  tb::GameObject* layer = nullptr;
  // The layer is still off here, so it is found by walking the world's objects; the null check
  // skips empty entries.
  for (tb::GameObject* o : t.world.objects()) {
    if (o && o->name() == "AdsLayer") layer = o;
  }
  ASSERT_NE(layer, nullptr);
  layer->SetActive(true);
  t.world.LoadSceneNow(t.world.ScenePosition("MainMenu"));

  Handler* ads = Handler::Find(t.world);
  ASSERT_NE(ads, nullptr);
  // Compares addresses, so a new layer with the same name in the next scene would not pass.
  EXPECT_EQ(&ads->object(), layer);
  ASSERT_TRUE(ads->soundGame);
  EXPECT_EQ(ads->soundGame->clip, "music");
  EXPECT_TRUE(ads->soundGame->loop);
  EXPECT_TRUE(ads->soundGame->is_playing());
  ASSERT_TRUE(ads->Loading);
  // Switching the layer on must not switch on its loading overlay, which waits for ShowInt.
  EXPECT_FALSE(ads->Loading->active_self());
  EXPECT_NE(ads->Loading->GetComponent<LoadingAds>(), nullptr);
}

}  // namespace
}  // namespace toybox
