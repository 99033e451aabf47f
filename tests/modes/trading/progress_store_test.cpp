/*
 * Runs the trading scene over a prefs store and checks how saved progress is set up, shown,
 * raised, reset and used to choose the next scene. A test may pass TradingWorld a function that
 * seeds the prefs; it then acts through keys, taps or direct calls, runs frames so that requested
 * loads take place, and reads the outcome from the prefs, the level label, the level objects and
 * the list of loaded scenes. Saved levels count from 0 while the label counts from 1.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "engine/ui.h"
#include "modes/trading/trading_world.h"

namespace toybox {
namespace {

using testing::TradingWorld;

// A vector rather than a map, because the first-start test compares the order of the writes as
// well as their values. The reset test reuses the same pairs as the state to return to.
const std::vector<std::pair<std::string, int>> kFirstStart = {
    {"count", 1},     {"coin", 0},        {"level", 0},     {"playerCounter", 0},
    {"firsttime", 0}, {"pourcentage", 0}, {"activSkin", 0}, {"skin0", 1},
    {"skin1", 0},     {"skin2", 0},       {"skin3", 0},     {"skin4", 0},
    {"skin5", 0},     {"skin6", 0},       {"skin7", 0},     {"skin8", 0}};

// Fetches the screen and its text at each call instead of keeping a reference, since tests read
// the label again after the scene has been reloaded.
std::string Label(TradingWorld& t) {
  return t.screen().LevelText->text;
}

// The level content objects that are showing.
std::vector<int> LevelsShown(TradingWorld& t) {
  // Answers indices into LevelsContenu, which match the saved level: level 4 gives {4}. Two levels
  // showing at once would give two entries and fail the comparisons.
  std::vector<int> out;
  const auto& levels = t.store().LevelsContenu;
  for (std::size_t i = 0; i < levels.size(); ++i) {
    if (levels[i]->active_self()) out.push_back(static_cast<int>(i));
  }
  return out;
}

void Press(TradingWorld& t, const char* key) {
  t.world.input().PushKey(key);
  t.Frames(2);  // the key's frame, then the reload at its end and a first frame
}

TEST(TradingStore, AFreshStoreGetsEveryFirstStartKeyInOrderButMenu) {
  TradingWorld t;
  std::vector<TradingWorld::Write> expected;
  for (const auto& [key, value] : kFirstStart) expected.push_back({"set", key, value});
  // Compares the complete record of writes, so an extra, repeated or reordered write fails, not
  // just a wrong value.
  EXPECT_EQ(t.writes, expected);
  EXPECT_FALSE(t.prefs.HasKey("menu"));
  EXPECT_EQ(Label(t), "Level 1");
  EXPECT_EQ(LevelsShown(t), std::vector<int>{0});
  EXPECT_EQ(t.store().getskin(3), 0);
  EXPECT_EQ(t.store().getskin(0), 1);
  EXPECT_EQ(t.store().getMenuActive(), 0);
  EXPECT_EQ(t.LogCount("10"), 1);  // entries, then the level
  EXPECT_EQ(t.LogCount("0"), 1);
}

TEST(TradingStore, AnInitialisedStoreIsLeftAlone) {
  TradingWorld t([](tb::Prefs& p) {
    // This is the same 0 that a first start writes, so the value cannot be what marks a store as
    // initialised; the key being there at all has to count.
    p.SetInt("firsttime", 0);
    p.SetInt("level", 4);
    p.SetInt("coin", 7);
  });
  EXPECT_TRUE(t.writes.empty());
  EXPECT_EQ(t.store().getcoin(), 7);
  EXPECT_EQ(Label(t), "Level 5");
  EXPECT_EQ(LevelsShown(t), std::vector<int>{4});

  t.screen().nextlvl();
  t.Frames(2);
  EXPECT_EQ(t.prefs.GetInt("level", -1), 5);
  EXPECT_EQ(Label(t), "Level 6");
  EXPECT_EQ(LevelsShown(t), std::vector<int>{5});
}

TEST(TradingStore, TheLevelStopsAtTheLargestInt) {
  constexpr std::int32_t kTop = std::numeric_limits<std::int32_t>::max();
  TradingWorld t([](tb::Prefs& p) {
    p.SetInt("firsttime", 0);
    p.SetInt("level", kTop);
  });
  // The label's number is one more than the saved 2147483647, which no longer fits in 32 bits, so
  // the sum must be made in a wider type.
  EXPECT_EQ(Label(t), "Level 2147483648");
  Press(t, "N");
  // Both ways of raising the level must hold at the top instead of wrapping to a negative number.
  EXPECT_EQ(t.prefs.GetInt("level", 0), kTop);
  t.screen().nextlvl();
  t.Frames(2);
  EXPECT_EQ(t.prefs.GetInt("level", 0), kTop);
}

TEST(TradingStore, PastTheLastLevelNothingShows) {
  TradingWorld t([](tb::Prefs& p) {
    p.SetInt("firsttime", 0);
    // The ten entries have indices 0 to 9, so 10 is the first level without an object of its own.
    p.SetInt("level", 10);
  });
  EXPECT_TRUE(LevelsShown(t).empty());
  EXPECT_EQ(t.LogCount("10"), 2);  // ten entries, level 10
  EXPECT_EQ(Label(t), "Level 11");
}

TEST(TradingStore, KeyAResetsTheProgressAndReloads) {
  TradingWorld t;
  // Moves these values off their first-start state so that the reset has something to undo. The
  // menu value is the exception: it is not among the first-start keys and must come through as 2.
  t.store().setLevel(6);
  t.store().setplayerCounter(9);
  t.store().setcoin(40);
  t.store().setskin(3, 1);
  t.store().setMenuActive(2);
  Press(t, "A");
  EXPECT_EQ(testing::ScenesLoaded(t.world), (std::vector<std::string>{"game", "game"}));
  for (const auto& [key, value] : kFirstStart) {
    // The fallback of -1 differs from every expected value, so a key that was erased rather than
    // rewritten fails.
    EXPECT_EQ(t.prefs.GetInt(key, -1), value) << key;
  }
  EXPECT_EQ(t.prefs.GetInt("menu", -1), 2);
  EXPECT_EQ(Label(t), "Level 1");
  EXPECT_EQ(LevelsShown(t), std::vector<int>{0});
}

TEST(TradingStore, KeyNRaisesTheLevelAndReloads) {
  TradingWorld t;
  Press(t, "N");
  EXPECT_EQ(t.prefs.GetInt("level", -1), 1);
  EXPECT_EQ(testing::ScenesLoaded(t.world), (std::vector<std::string>{"game", "game"}));
  EXPECT_EQ(Label(t), "Level 2");
  EXPECT_EQ(LevelsShown(t), std::vector<int>{1});
}

TEST(TradingStore, EndOfDuelCommandsReloadOrGoHome) {
  TradingWorld t;
  t.screen().btn_retry();
  t.Frames(1);
  t.screen().restart();
  t.Frames(1);
  // The opening load comes first, then one reload for each command; neither changes the level.
  EXPECT_EQ(testing::ScenesLoaded(t.world), (std::vector<std::string>{"game", "game", "game"}));
  EXPECT_EQ(t.prefs.GetInt("level", -1), 0);

  t.screen().mainMenu();
  t.Frames(1);
  EXPECT_EQ(t.prefs.GetInt("showAds", 0), 5);
  // FakeLoading is the scene loaded at once, while sceneName holds the destination that comes
  // after it.
  EXPECT_EQ(t.prefs.GetString("sceneName", ""), "ModeSelection");
  EXPECT_EQ(testing::ScenesLoaded(t.world).back(), "FakeLoading");
}

// The end panels' buttons say where they lead: both are "Toys", the home hand-off to mode
// selection through the loading screen, owing the interstitial shown there.
TEST(TradingStore, EndPanelButtonsGoWhereTheirLabelsSay) {
  struct Case {
    const char* panel;
    const char* button;
    const char* label;
    const char* scene;      // loaded at once
    std::int32_t show_ads;  // the ad marker afterwards
  };
  const Case cases[] = {{"WinPanel", "WinMenuButton", "Toys", "FakeLoading", 5},
                        {"LosePanel", "LoseMenuButton", "Toys", "FakeLoading", 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button);
    TradingWorld t;
    tb::GameObject* panel =
        c.panel == std::string("WinPanel") ? t.screen().winpanel.get() : t.screen().losepanel.get();
    ASSERT_NE(panel, nullptr);
    // Shows the panel directly, without playing a duel to its end.
    panel->SetActive(true);
    t.Frames(1);
    tb::GameObject* button = t.world.Find(c.button);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(t.world.Find(std::string(c.button) + "Label")->GetComponent<tb::Text>()->text,
              c.label);
    const auto rect = button->GetComponent<tb::RectTransform>()->ScreenRect();
    ASSERT_TRUE(rect);
    // The rectangle is x, y, width, height: {100, 40, 60, 20} would give the centre {130, 50}.
    const glm::vec2 centre{(*rect)[0] + (*rect)[2] / 2, (*rect)[1] + (*rect)[3] / 2};
    t.world.input().PushDown(centre);
    t.Frames(1);
    t.world.input().PushUp(centre);
    t.Frames(1);
    EXPECT_EQ(t.world.active_scene_name(), c.scene);
    EXPECT_EQ(t.prefs.GetInt("showAds", 0), c.show_ads);
  }
}

TEST(TradingStore, LevelToLoadOpensTheSavedPopItLevelPositionOrTheMenu) {
  TradingWorld t;
  t.store().LevelToLoad();
  t.Frames(1);
  // "Level" with a capital is a separate key from the trading "level". A first start writes only
  // the lower-case one, so here the position falls back to 1.
  EXPECT_EQ(t.world.active_scene_position(), 1);

  TradingWorld u([](tb::Prefs& p) { p.SetInt("Level", 3); });
  u.store().LevelToLoad();
  u.Frames(1);
  EXPECT_EQ(u.world.active_scene_position(), 3);

  // A saved number outside the scene list opens nothing.
  TradingWorld v([](tb::Prefs& p) { p.SetInt("Level", 40); });
  v.store().LevelToLoad();
  v.Frames(1);
  EXPECT_EQ(v.world.active_scene_name(), "game");
}

}  // namespace
}  // namespace toybox
