#include "app/scene_flow.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "ads/fake_ad_layer.h"
#include "app/flow_helpers.h"
#include "app/trace_lines.h"
#include "support/test_world.h"

namespace toybox {
namespace {

using tb::testing::TestWorld;
using testing::Click;
using testing::IndexOf;
using testing::LinesOf;
using testing::ScenesLoaded;

struct MarkerCase {
  const char* scene;
  std::optional<int> marker;  // "showAds" on arrival (absent if none)
  int asks;
  std::optional<int> marker_after;
};

// Only a 5 owes an interstitial; paying it leaves 1, even when no overlay takes it.
TEST(SceneFlow, MenusPayAnOwedInterstitialOnArrival) {
  const MarkerCase cases[] = {
      {"ModeSelection", 5, 1, 1}, {"MainMenu", 5, 1, 1},
      {"ModeSelection", 1, 0, 1}, {"ModeSelection", std::nullopt, 0, std::nullopt},
      {"MainMenu", 3, 0, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.scene) + " with " + (c.marker ? std::to_string(*c.marker) : "none"));
    TestWorld t;
    auto& overlay = testing::AddOverlay(t.world);
    if (c.marker) t.prefs.SetInt("showAds", *c.marker);
    t.LoadContent(c.scene);
    t.Frames(2);
    EXPECT_EQ(overlay.asks, c.asks);
    EXPECT_EQ(overlay.pause_panels, std::vector<bool>(static_cast<std::size_t>(c.asks), false));
    EXPECT_EQ(t.prefs.HasKey("showAds"), c.marker_after.has_value());
    if (c.marker_after) {
      EXPECT_EQ(t.prefs.GetInt("showAds"), *c.marker_after);
    }
  }
}

TEST(SceneFlow, AnOwedInterstitialIsDroppedWithoutAnOverlayAndTheMarkerStillReset) {
  TestWorld t;
  t.prefs.SetInt("showAds", 5);
  t.LoadContent("ModeSelection");
  t.Frames(1);
  EXPECT_EQ(t.prefs.GetInt("showAds"), 1);
}

TEST(SceneFlow, ArrivingAgainAsksForNoSecondInterstitial) {
  TestWorld t;
  auto& overlay = testing::AddOverlay(t.world);
  t.prefs.SetInt("showAds", 5);
  t.LoadContent("ModeSelection");
  t.Frames(1);
  t.world.LoadSceneNow(t.world.ScenePosition("ModeSelection"));
  t.Frames(1);
  EXPECT_EQ(overlay.asks, 1);
}

// Mode selection's back owes the interstitial to the main menu, which pays it.
TEST(SceneFlow, BackPaysAtTheMainMenuNotAtModeSelection) {
  TestWorld t;
  auto& overlay = testing::AddOverlay(t.world);
  t.LoadContent("ModeSelection");
  t.Frames(1);
  Click(t.world, "BackButton");
  EXPECT_EQ(overlay.asks, 0);
  t.Frames(1);  // loads the main menu at the frame's end
  EXPECT_EQ(t.world.active_scene_name(), "MainMenu");
  EXPECT_EQ(overlay.asks, 0);
  t.Frames(1);  // its first frame
  EXPECT_EQ(overlay.asks, 1);
  EXPECT_EQ(t.prefs.GetInt("showAds"), 1);
}

// Every toy's home button: owe, store mode selection, through the loading screen; mode
// selection then pays. The toy plays its music at 0.2, the menus at 1.
TEST(SceneFlow, HomeFromEveryToySceneGoesBackToModeSelectionOwingAnInterstitial) {
  for (const char* scene : {"Gameplay", "game", "SlimeAsmr", "FruitCollecting", "BulbScene",
                            "LightSceneOn", "BaloonScene"}) {
    SCOPED_TRACE(scene);
    TestWorld t;
    testing::AddAdService(t.world);
    auto& overlay = testing::AddOverlay(t.world);
    t.LoadContent(scene);
    t.Frames(1);
    EXPECT_FLOAT_EQ(testing::MusicVolume(t.world), 0.2f);
    testing::PrefsWrites prefs(t.prefs);
    Click(t.world, "HomeButton");
    EXPECT_EQ(prefs.writes, (std::vector<std::string>{"showAds=5", "sceneName=ModeSelection"}));
    t.Frames(1);
    EXPECT_EQ(t.world.active_scene_name(), "FakeLoading");
    EXPECT_FLOAT_EQ(testing::MusicVolume(t.world), 1.0f);
    EXPECT_EQ(overlay.asks, 0) << "the loading screen does not read the marker";
    t.Seconds(6.8);
    EXPECT_EQ(t.world.active_scene_name(), "ModeSelection");
    EXPECT_EQ(overlay.asks, 1);
    EXPECT_EQ(t.prefs.GetInt("showAds"), 1);
  }
}

// The start-up path a player takes from a fresh install: splash, main menu, play, mode
// selection, back.
TEST(SceneFlow, StartUpToModeSelectionAndBack) {
  TestWorld t;
  testing::PrefsWrites prefs(t.prefs);
  t.LoadContent("Splash");
  t.Seconds(8);
  Click(t.world, "PlayButton");
  t.Seconds(8);
  Click(t.world, "BackButton");
  t.Seconds(8);

  EXPECT_EQ(ScenesLoaded(t.world), (std::vector<std::string>{"Splash", "MainMenu", "FakeLoading",
                                                             "ModeSelection", "MainMenu"}));
  const auto scenes = LinesOf(t.world, "scene");
  EXPECT_EQ(scenes[0]["position"], 0);
  const double menu = scenes[1]["t"].get<double>();
  EXPECT_GE(menu, 7.2);
  EXPECT_LE(menu, 7.5);
  const double loading = scenes[2]["t"].get<double>();
  EXPECT_NEAR(scenes[3]["t"].get<double>() - loading, 6.67, 0.05);

  // The ad layer came up with the splash and stayed; the ad overlay kept from the splash
  // pays the interstitial owed on the way back (loaded as it opens, shown as it closes).
  // Mode selection shows the two small banners while it is up and hides them as it goes.
  const auto calls = LinesOf(t.world, "adcall");
  ASSERT_EQ(calls.size(), 8u);
  std::vector<std::string> banner_ops;
  for (std::size_t i = 2; i < 6; ++i) banner_ops.push_back(calls[i]["op"]);
  EXPECT_EQ(banner_ops, (std::vector<std::string>{"Show_SmallBanner1", "Show_SmallBanner2",
                                                  "Hide_SmallBanner1Event",
                                                  "Hide_SmallBanner2Event"}));
  EXPECT_EQ(calls[6]["op"], "LoadInterstitialAd");
  EXPECT_EQ(calls[7]["op"], "ShowInterstitialAd");
  EXPECT_NEAR(calls[7]["t"].get<double>() - calls[6]["t"].get<double>(), 3.0, 0.05);
  EXPECT_EQ(calls[0]["op"], "ShowMediumBanner");
  EXPECT_EQ(calls[0]["args"], nlohmann::ordered_json::array({6}));
  EXPECT_DOUBLE_EQ(calls[0]["t"].get<double>(), loading);
  EXPECT_EQ(calls[1]["op"], "HideMediumBannerEvent");
  EXPECT_NEAR(calls[1]["t"].get<double>() - loading, 5.67, 0.05);
  EXPECT_LT(IndexOf(t.world, "adcall", "op", "HideMediumBannerEvent"),
            IndexOf(t.world, "scene", "name", "ModeSelection"));

  EXPECT_EQ(prefs.writes, (std::vector<std::string>{"Sound=1", "sceneName=ModeSelection",
                                                    "showAds=5", "showAds=1"}));
}

}  // namespace
}  // namespace toybox
