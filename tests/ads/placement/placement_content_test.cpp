// Where the content places the ads: the small banners of mode selection and the toy scenes
// (shown on arrival, hidden on leaving, no button under them) and the rewarded offers of the
// slime scene and pop-it's level-complete panel (the reward appears only once it is due).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ads/fake_ad_layer.h"
#include "ads/placement/scene_banners.h"
#include "app/flow_helpers.h"
#include "app/trace_lines.h"
#include "engine/ui.h"
#include "services/ads/ad_network_types.h"
#include "support/test_world.h"

namespace toybox::testing {
namespace {

using tb::testing::TestWorld;

// The two small banners' strips on the 720 x 1280 screen: 320 x 50 on a 360-wide phone,
// centred along the top and the bottom edge.
struct Strip {
  float x0, y0, x1, y1;
};
std::vector<Strip> BannerStrips() {
  const tb::ads::AdSize b = tb::ads::AdSize::Banner();
  const float w = b.width * 2.0f, h = b.height * 2.0f;
  const float x0 = (720 - w) / 2;
  return {{x0, 0, x0 + w, h}, {x0, 1280 - h, x0 + w, 1280}};
}

TEST(BannerScenes, ShowBothSmallBannersOnArrivalHideThemOnLeavingAndKeepButtonsClear) {
  for (const char* scene :
       {"ModeSelection", "FruitCollecting", "BulbScene", "LightSceneOn", "BaloonScene"}) {
    SCOPED_TRACE(scene);
    TestWorld t;
    AddAdService(t.world);
    t.LoadContent(scene);
    t.Frames(2);
    ASSERT_NE(t.world.FindObjectOfType<SceneBanners>(), nullptr);
    EXPECT_EQ(AdCalls(t.world),
              (std::vector<std::string>{"Show_SmallBanner1", "Show_SmallBanner2"}));
    for (tb::Button* button : t.world.FindObjectsOfType<tb::Button>()) {
      auto* rect = button->object().GetComponent<tb::RectTransform>();
      const auto r = rect ? rect->ScreenRect() : std::nullopt;
      if (!r) continue;
      for (const Strip& s : BannerStrips()) {
        const bool apart = (*r)[0] + (*r)[2] <= s.x0 || (*r)[0] >= s.x1 ||
                           (*r)[1] + (*r)[3] <= s.y0 || (*r)[1] >= s.y1;
        EXPECT_TRUE(apart) << button->object().name() << " under a banner";
      }
    }
    t.world.trace().Clear();
    t.world.LoadScene("MainMenu");
    t.Frames(1);
    const auto calls = AdCalls(t.world);
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[0], "Hide_SmallBanner1Event");
    EXPECT_EQ(calls[1], "Hide_SmallBanner2Event");
  }
}

// "Remove ads" (any of the game's three buttons) keeps every later banner scene free of the
// small banners.
TEST(BannerScenes, AfterRemoveAdsNoSceneShowsTheSmallBanners) {
  for (const char* scene :
       {"ModeSelection", "FruitCollecting", "BulbScene", "LightSceneOn", "BaloonScene"}) {
    SCOPED_TRACE(scene);
    TestWorld t;
    t.prefs.SetInt("removeads", 1);
    AddAdService(t.world);
    t.LoadContent(scene);
    t.Frames(2);
    for (const std::string& call : AdCalls(t.world))
      EXPECT_EQ(call.find("Show_Small"), std::string::npos) << call;
  }
}

// An inactive object by name (the finds see only active ones).
tb::GameObject* AnyNamed(tb::World& world, const std::string& name) {
  for (tb::GameObject* o : world.objects())
    if (o && o->name() == name) return o;
  return nullptr;
}

TEST(RewardedOffers, TheRewardAppearsOnlyWhenTheRewardIsDue) {
  const struct {
    const char* scene;
    const char* panel;  // what must be open for the offer to show; empty: the scene itself
    const char* offer;
    const char* reward;
  } cases[] = {
      {"SlimeAsmr", "", "WatchAdButton", "VariantSunset"},
      {"Gameplay", "LevelComplete", "RewardOffer", "GoldenBuddy"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.scene);
    TestWorld t;
    auto& ads = AddAdService<RecordingAds>(t.world);
    t.LoadContent(c.scene);
    t.Frames(1);
    if (*c.panel) AnyNamed(t.world, c.panel)->SetActive(true);
    tb::GameObject* reward = AnyNamed(t.world, c.reward);
    ASSERT_NE(reward, nullptr);
    EXPECT_FALSE(reward->active_self());
    Click(t.world, c.offer);
    EXPECT_EQ(ads.shown, (std::vector<std::string>{"video"}));
    t.Frames(2);
    EXPECT_FALSE(reward->active_self()) << "not before the reward is due";
    ASSERT_TRUE(ads.pending);
    auto reward_sounds = [&t] {
      int n = 0;
      for (const auto& l : LinesOf(t.world, "sound")) n += l["clip"] == "sfx_reward";
      return n;
    };
    EXPECT_EQ(reward_sounds(), 0);
    // Due while the ad still covers the game (a rewarded video pays as it opens): nothing
    // shows or sounds until the game runs again.
    t.world.SetPaused(true);
    ads.pending();
    t.Frames(3);
    EXPECT_FALSE(reward->active_self()) << "not under the ad";
    EXPECT_EQ(reward_sounds(), 0);
    t.world.SetPaused(false);
    t.Frames(1);
    EXPECT_TRUE(reward->active_in_hierarchy());
    EXPECT_EQ(reward_sounds(), 1) << "the reward is heard as it arrives";
  }
}

// The Sunset slime, once won, is the player's for good: offered without another ad in every
// later visit, while the scene still starts with the content's own slime.
TEST(RewardedOffers, TheSunsetSlimeOnceWonStaysUnlocked) {
  TestWorld t;
  auto& ads = AddAdService<RecordingAds>(t.world);
  t.LoadContent("SlimeAsmr");
  t.Frames(1);
  Click(t.world, "WatchAdButton");
  ASSERT_TRUE(ads.pending);
  ads.pending();
  t.Frames(2);
  EXPECT_TRUE(AnyNamed(t.world, "VariantSunset")->active_self());
  EXPECT_EQ(t.prefs.GetInt("SlimeSunsetWon", 0), 1);
  auto shown_slime = [&t] {
    std::string shown;
    for (const char* s : {"SlimeLime", "SlimeBubblegum", "SlimeGalaxy", "SlimeSunset"})
      if (AnyNamed(t.world, s)->active_self()) shown += s;
    return shown;
  };
  const std::string first = shown_slime();
  Click(t.world, "ReplayButton");  // through the scene named "loading" and back
  t.Seconds(5);
  ASSERT_EQ(t.world.active_scene_name(), "SlimeAsmr");
  EXPECT_TRUE(AnyNamed(t.world, "VariantSunset")->active_self());
  EXPECT_FALSE(AnyNamed(t.world, "WatchAdButton")->active_self()) << "no ad asked for again";
  EXPECT_EQ(shown_slime(), first);
}

}  // namespace
}  // namespace toybox::testing
