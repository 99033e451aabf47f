/*
 * Presses the buttons of the main menu and mode selection in their loaded scenes and checks what
 * each press leaves behind: saved preferences, ad calls, opened addresses and the next scene.
 * Every test builds its own world, so no flag or trace line carries over. A press writes its
 * preferences at once, while the scene change shows only after a further frame. That is why the
 * writes are checked straight after the click and the scene after one more step.
 */
#include "app/main_menu.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ads/fake_ad_layer.h"
#include "app/flow_helpers.h"
#include "app/trace_lines.h"
#include "support/test_world.h"

namespace toybox {
namespace {

using tb::testing::TestWorld;
using testing::AdCalls;
using testing::Click;

TEST(MainMenu, RemoveAdsWritesTheFlagAndHidesSmallBannersWhenAdsAreUp) {
  struct Case {
    bool ads_alive;
    std::vector<std::string> calls;
  };
  const Case cases[] = {
      {false, {}},
      {true, {"Hide_SmallBanner1Event", "Hide_SmallBanner2Event"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ads_alive ? "ad service alive" : "no ad service");
    TestWorld t;
    if (c.ads_alive) testing::AddAdService(t.world);
    t.LoadContent("MainMenu");
    t.Frames(1);
    Click(t.world, "RemoveAdsButton");
    EXPECT_EQ(t.prefs.GetInt("removeads"), 1);
    // The two keys differ only in case, so a slip in spelling would switch the other flag.
    EXPECT_FALSE(t.prefs.HasKey("RemoveAds")) << "the ad service's own gate is left alone";
    EXPECT_EQ(AdCalls(t.world), c.calls);
  }
}

TEST(MainMenu, StoreButtonsOpenTheirAddresses) {
  TestWorld t;
  t.system.package_id = "com.example.toy";
  t.LoadContent("MainMenu");
  Click(t.world, "RateButton");
  Click(t.world, "MoreGamesButton");
  ASSERT_EQ(t.system.opened.size(), 2u);
  EXPECT_EQ(t.system.opened[0], "market://details?id=com.example.toy");
  // The expected address is read from the scene's own component, so the content can change it
  // freely. The check for an empty string keeps two blanks from passing as a match.
  EXPECT_EQ(t.system.opened[1], t.world.FindObjectOfType<mainMenu>()->moreGamesAddress);
  EXPECT_FALSE(t.system.opened[1].empty());
  EXPECT_EQ(testing::LinesOf(t.world, "url").size(), 2u);
}

TEST(MainMenu, PlayGoesToModeSelectionThroughTheLoadingScreen) {
  TestWorld t;
  t.LoadContent("MainMenu");
  t.Frames(1);  // the sound holder writes its flag before its first frame
  testing::PrefsWrites prefs(t.prefs);
  Click(t.world, "PlayButton");
  EXPECT_EQ(prefs.writes, std::vector<std::string>{"sceneName=ModeSelection"});
  t.Frames(1);
  EXPECT_EQ(t.world.active_scene_name(), "FakeLoading");
}

// Each mode button stores its own scene for the loading screen.
TEST(ModeManager, ModeButtonsHandOffToTheirScenes) {
  // Scene names are matched exactly, case included, so "game" and "BaloonScene" must stay spelled
  // as the scene list has them.
  const std::pair<const char*, const char*> cases[] = {
      {"PopItButton", "Gameplay"},      {"TradingButton", "game"},
      {"SlimeButton", "SlimeAsmr"},     {"FruitButton", "FruitCollecting"},
      {"BulbButton", "BulbScene"},      {"LightButton", "LightSceneOn"},
      {"BalloonButton", "BaloonScene"},
  };
  for (const auto& [button, scene] : cases) {
    SCOPED_TRACE(button);
    TestWorld t;
    t.LoadContent("ModeSelection");
    t.Frames(1);
    testing::PrefsWrites prefs(t.prefs);
    Click(t.world, button);
    // Exactly one write is allowed: going forward to a toy must not set "showAds" and so owe an
    // interstitial.
    EXPECT_EQ(prefs.writes, std::vector<std::string>{std::string("sceneName=") + scene});
    t.Frames(1);
    EXPECT_EQ(t.world.active_scene_name(), "FakeLoading");
  }
}

TEST(ModeManager, BackOwesAnInterstitialAndOpensTheMainMenuDirectly) {
  TestWorld t;
  t.LoadContent("ModeSelection");
  t.Frames(1);
  testing::PrefsWrites prefs(t.prefs);
  Click(t.world, "BackButton");
  // No "sceneName" is written, since this way skips the loading screen that would read it. The 5
  // marks an interstitial as owed, which the main menu pays in its first frame.
  EXPECT_EQ(prefs.writes, std::vector<std::string>{"showAds=5"});
  t.Frames(1);
  EXPECT_EQ(testing::ScenesLoaded(t.world),
            (std::vector<std::string>{"ModeSelection", "MainMenu"}));
}

}  // namespace
}  // namespace toybox
