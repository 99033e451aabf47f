// The small placement components: enableAd, removeAd and the showAD button commands.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ads/fake_ad_layer.h"
#include "ads/placement/enable_ad.h"
#include "ads/placement/remove_ad.h"
#include "ads/placement/show_ad.h"
#include "app/trace_lines.h"
#include "support/test_world.h"

namespace {

using tb::testing::TestWorld;
using toybox::testing::AdCalls;
using toybox::testing::AddAdService;
using toybox::testing::AddOverlay;

// AddComponent on an object that is already on counts as the first coming on, and SetActive(true)
// as the second; SetActive(false) adds nothing. That makes two entries. No frame is stepped, so
// both asks must happen inside those calls.
TEST(EnableAd, AsksForTheSimpleOverlayEachTimeItsObjectComesOn) {
  TestWorld t;
  auto& overlay = AddOverlay(t.world);
  auto& o = t.world.CreateObject("Panel");
  o.AddComponent<toybox::enableAd>();
  o.SetActive(false);
  o.SetActive(true);
  EXPECT_EQ(overlay.pause_panels, (std::vector<bool>{false, false}));
}

// The log must stay empty too: a missing overlay is an ordinary state here, not one to report.
TEST(EnableAd, WithoutAnOverlayNothingHappens) {
  TestWorld t;
  auto& o = t.world.CreateObject("Panel");
  o.AddComponent<toybox::enableAd>();
  t.Frames(2);
  EXPECT_TRUE(t.world.log().lines().empty());
}

TEST(RemoveAd, AsksOnceBeforeItsFirstFrameAndRemoveAllAdHidesBannersAndSavesTheFlag) {
  TestWorld t;
  auto& overlay = AddOverlay(t.world);
  AddAdService(t.world);
  auto* remove = t.world.CreateObject("Remove").AddComponent<toybox::removeAd>();
  // Adding the component must not ask by itself. The ask comes with the frames below, and three of
  // them still leave a single entry.
  EXPECT_EQ(overlay.asks, 0);
  t.Frames(3);
  EXPECT_EQ(overlay.pause_panels, std::vector<bool>{false});
  remove->removeAllAd();
  EXPECT_EQ(AdCalls(t.world),
            (std::vector<std::string>{"Hide_SmallBanner1Event", "Hide_SmallBanner2Event"}));
  // The key is the lower-case "removeads". The default of 0 makes a flag that was never written
  // fail the check.
  EXPECT_EQ(t.prefs.GetInt("removeads", 0), 1);
}

// Saving the flag must not depend on the banners being hidden first, or a player without an ad
// service would lose the choice.
TEST(RemoveAd, RemoveAllAdWithoutAnAdServiceStillSavesTheFlag) {
  TestWorld t;
  auto* remove = t.world.CreateObject("Remove").AddComponent<toybox::removeAd>();
  remove->removeAllAd();
  EXPECT_TRUE(AdCalls(t.world).empty());
  EXPECT_EQ(t.prefs.GetInt("removeads", 0), 1);
}

TEST(ShowAD, EachCommandCallsItsOperationsInOrder) {
  struct Case {
    const char* name;
    std::function<void(toybox::showAD&)> run;
    std::vector<std::string> calls;
  };
  const std::vector<Case> cases = {
      {"showBanner",
       [](toybox::showAD& s) { s.showBanner(); },
       {"Show_SmallBanner1", "Show_SmallBanner2"}},
      {"loadInter", [](toybox::showAD& s) { s.loadInter(); }, {"LoadInterstitialAd"}},
      {"showInt", [](toybox::showAD& s) { s.showInt(); }, {"ShowInterstitialAd"}},
      {"showReward", [](toybox::showAD& s) { s.showReward(); }, {"ShowRewardedAdsBoth"}},
      {"bigBanner", [](toybox::showAD& s) { s.bigBanner(); }, {"ShowMediumBanner"}},
  };
  for (const Case& c : cases) {
    // A new world for each case keeps its trace to one command, so the full list comparison also
    // catches extra calls.
    TestWorld t;
    AddAdService(t.world);
    auto* show = t.world.CreateObject("Buttons").AddComponent<toybox::showAD>();
    c.run(*show);
    EXPECT_EQ(AdCalls(t.world), c.calls) << c.name;
    // AdCalls compares operation names alone, so the banner's position has to be read from the
    // trace line's arguments.
    if (std::string(c.name) == "bigBanner") {
      auto lines = toybox::testing::LinesOf(t.world, "adcall");
      EXPECT_EQ(lines.at(0)["args"], nlohmann::ordered_json::array({6})) << "centre";
    }
  }
}

TEST(ShowAD, RewardDueActivatesTheRewardObjectAndNoServiceMeansNothing) {
  TestWorld t;
  auto& reward = t.world.CreateObject("Reward");
  reward.SetActive(false);
  auto* show = t.world.CreateObject("Buttons").AddComponent<toybox::showAD>();
  show->reward = tb::ObjectRef(&reward);
  // With no service, this press must neither give the reward nor leave a request behind: after the
  // second press, ads.shown holds one "video", not two.
  show->showReward();
  EXPECT_FALSE(reward.active_self());
  auto& ads = AddAdService<toybox::testing::RecordingAds>(t.world);
  show->showReward();
  ASSERT_EQ(ads.shown, std::vector<std::string>{"video"});
  EXPECT_FALSE(reward.active_self());
  // Calling the kept callback stands for the moment the reward falls due. Until then the object
  // stays off, although the video was already asked for.
  ads.pending();
  EXPECT_TRUE(reward.active_self());
}

TEST(ShowAD, ARewardPaidAfterTheButtonsAreGoneIsDropped) {
  TestWorld t;
  auto& ads = AddAdService<toybox::testing::RecordingAds>(t.world);
  auto& buttons = t.world.CreateObject("Buttons");
  buttons.AddComponent<toybox::showAD>()->showReward();
  t.world.Destroy(buttons);
  t.Frames(1);
  // The recording service holds the callback, so it outlives the buttons. This check proves there
  // is still something to call; without it the test could not show that a late reward is dropped.
  ASSERT_TRUE(ads.pending);
  ads.pending();  // must not touch the destroyed component
  SUCCEED();
}

}  // namespace
