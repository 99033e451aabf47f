#include "app/fake_loading.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "ads/fake_ad_layer.h"
#include "app/trace_lines.h"
#include "support/test_world.h"

namespace toybox {
namespace {

using tb::testing::TestWorld;
using testing::AdCalls;
using testing::IndexOf;
using testing::LinesOf;

// Arrives at the loading screen with `target` stored under "sceneName" (absent if none).
void Arrive(TestWorld& t, const std::optional<std::string>& target, bool with_ads) {
  if (with_ads) testing::AddAdService(t.world);
  if (target) t.prefs.SetString("sceneName", *target);
  t.LoadContent("FakeLoading");
}

void RunUntilSceneChanges(TestWorld& t) {
  for (int i = 0; i < 1000 && t.world.active_scene_name() == "FakeLoading"; ++i) t.Frames(1);
}

TEST(FakeLoading, ShowsTheBannerOnArrivalAndHidesItBeforeLoading) {
  TestWorld t;
  Arrive(t, "ModeSelection", true);
  const auto shown = LinesOf(t.world, "adcall");
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0]["op"], "ShowMediumBanner");
  EXPECT_EQ(shown[0]["args"], nlohmann::ordered_json::array({6}));  // the centre
  EXPECT_FLOAT_EQ(testing::MusicVolume(t.world), 1.0f);

  RunUntilSceneChanges(t);
  EXPECT_EQ(t.world.active_scene_name(), "ModeSelection");
  EXPECT_EQ(AdCalls(t.world),
            (std::vector<std::string>{"ShowMediumBanner", "HideMediumBannerEvent"}));
  const int hide = IndexOf(t.world, "adcall", "op", "HideMediumBannerEvent");
  const int load = IndexOf(t.world, "scene", "name", "ModeSelection");
  ASSERT_GE(hide, 0);
  ASSERT_GE(load, 0);
  EXPECT_LT(hide, load);
  const auto& lines = t.world.trace().lines();
  EXPECT_NEAR(lines[hide]["t"].get<double>(), 0.85 / 0.15, 0.05);
  EXPECT_NEAR(lines[load]["t"].get<double>(), 1.0 / 0.15, 0.05);
}

// A first frame long enough to fill the bar at once: the banner goes first, then the load.
TEST(FakeLoading, SlowFirstFrameHidesThenLoadsInOneFrame) {
  TestWorld t;
  t.world.clock().max_delta = 10.0f;
  Arrive(t, "ModeSelection", true);
  t.world.Step(7.0f);
  EXPECT_EQ(t.world.active_scene_name(), "ModeSelection");
  const int hide = IndexOf(t.world, "adcall", "op", "HideMediumBannerEvent");
  const int load = IndexOf(t.world, "scene", "name", "ModeSelection");
  ASSERT_GE(hide, 0);
  ASSERT_GE(load, 0);
  EXPECT_LT(hide, load);
  const auto& lines = t.world.trace().lines();
  EXPECT_EQ(lines[hide]["frame"], 1);
  EXPECT_EQ(lines[load]["frame"], 1);
}

struct TargetCase {
  std::optional<std::string> stored;
  std::string opened;
  bool error_logged;
};

// A name that is not in the scene list would strand the player on a full bar: the screen
// reports it and opens the main menu instead.
TEST(FakeLoading, OpensTheStoredSceneOrTheMainMenuWhenThereIsNone) {
  const TargetCase cases[] = {
      {"BulbScene", "BulbScene", false},
      {std::nullopt, "MainMenu", true},
      {"", "MainMenu", true},
      {"NoSuchScene", "MainMenu", true},
      {"scenes/Splash", "MainMenu", true},
      {"modeselection", "MainMenu", true},  // names are case-sensitive
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored ? "\"" + *c.stored + "\"" : "absent");
    TestWorld t;
    std::vector<std::string> errors;
    t.world.log().AddSink([&](tb::LogLevel level, std::string_view text) {
      if (level == tb::LogLevel::Error) errors.emplace_back(text);
    });
    Arrive(t, c.stored, false);
    RunUntilSceneChanges(t);
    EXPECT_EQ(t.world.active_scene_name(), c.opened);
    EXPECT_EQ(testing::ScenesLoaded(t.world), (std::vector<std::string>{"FakeLoading", c.opened}));
    EXPECT_EQ(errors.size(), c.error_logged ? 1u : 0u);
    EXPECT_TRUE(AdCalls(t.world).empty()) << "no ad service, no ad steps";
  }
}

}  // namespace
}  // namespace toybox
