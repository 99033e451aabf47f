/*
 * Checks how the popit controller turns saved preferences into a board, level label and hints, and
 * how its commands change preferences, materials, views and scenes. Most tests build a PopitWorld,
 * call a command directly instead of tapping a button, and read the outcome from the store, the
 * live objects or the trace. Commands that load a scene are given one frame before the loaded
 * scenes are read. Since a reload replaces the controller and handler, they are looked up again
 * through the world after it.
 */
#include <gtest/gtest.h>

#include "modes/popit/character_enable.h"
#include "popit_world.h"

namespace toybox::testing {
namespace {

// Returns -1 when no board is on. A second active board records a failure but the scan goes on, so
// the last one found is returned.
int ActiveBoard(PopitWorld& w) {
  const auto& boards = w.game().allFidgets;
  int shown = -1;
  for (std::size_t i = 0; i < boards.size(); ++i) {
    if (boards[i]->active_self()) {
      EXPECT_EQ(shown, -1) << "two boards on";
      shown = static_cast<int>(i);
    }
  }
  return shown;
}

TEST(GameManager, FreshInstallShowsBoardZeroLevelOneTheFirstHintAndTurnsTheMusicDown) {
  PopitWorld w(0, false, /*ads=*/true);
  EXPECT_EQ(ActiveBoard(w), 0);
  EXPECT_EQ(w.game().levelNo->text, "Level No 1");
  EXPECT_TRUE(w.game().tutorialTask1->active_self());
  EXPECT_FALSE(w.game().tutorialTask2->active_self());
  EXPECT_FALSE(w.game().tutorialTask4->active_self());
  EXPECT_FLOAT_EQ(MusicVolume(w.t.world), 0.2f);
  // The holder wrote 1 before its first frame; the controller found it and cleared it.
  EXPECT_EQ(w.t.prefs.GetInt("Sound", -1), 0);
}

TEST(GameManager, ShowsTheSavedBoardAndLevel) {
  PopitWorld w(7);
  w.t.prefs.SetInt("Level", 12);
  // The level was stored after the scene had been built, so the label can show it only after a
  // reload.
  w.Reload(7);
  EXPECT_EQ(ActiveBoard(w), 7);
  EXPECT_EQ(w.game().levelNo->text, "Level No 12");
  EXPECT_EQ(&w.handler().object(), w.game().allFidgets[7].get());
}

// A stored board past the list (alternating the two advance commands can store one) or
// below it still starts the scene with a board: the index wraps into the list.
TEST(GameManager, AStoredBoardOutsideTheListWrapsIntoIt) {
  PopitWorld w;
  const int n = static_cast<int>(w.game().allFidgets.size());
  ASSERT_GE(n, 46);
  struct Case {
    int stored, shown;
  };
  // The cases cover the first index past the end, a little further, below zero, and several
  // lengths past. With n = 46, a stored 232 (5 * 46 + 2) shows board 2. The negative case matters
  // because % in C++ keeps the sign of the dividend, so -1 % 46 is -1 and not 45.
  for (const Case c : {Case{n, 0}, Case{n + 3, 3}, Case{-1, n - 1}, Case{5 * n + 2, 2}}) {
    w.Reload(c.stored);
    EXPECT_EQ(ActiveBoard(w), c.shown) << c.stored;
    EXPECT_NE(LevelHandling::instance(w.t.world), nullptr) << c.stored;
  }
  // An empty list has no index to wrap into, so the answer is -1 and not a division by zero.
  EXPECT_EQ(GameManager::BoardIndex(3, 0), -1);
}

TEST(GameManager, NextLevelAndGoNextAdvanceTheSavedBoardAndReload) {
  struct Case {
    const char* command;
    int fidget, level;  // before
    int next_fidget, next_level;
  };
  // The two commands wrap at different places: nextLevel goes from 18 to 0 but carries on from 19,
  // while goNext passes 18 and returns to 0 from 45 and 46. Only nextLevel raises the level.
  const Case cases[] = {
      {"nextLevel", 0, 1, 1, 2},     {"nextLevel", 17, 5, 18, 6}, {"nextLevel", 18, 19, 0, 20},
      {"nextLevel", 19, 20, 20, 21}, {"nextLevel", 45, 3, 46, 4}, {"goNext", 0, 4, 1, 4},
      {"goNext", 44, 2, 45, 2},      {"goNext", 45, 2, 0, 2},     {"goNext", 46, 7, 0, 7},
      {"goNext", 18, 1, 19, 1},
  };
  PopitWorld w;
  for (const Case& c : cases) {
    // The store is changed without a reload, so the scene still shows the board of the previous
    // case. The expected results hold only if the commands work from the stored values and not
    // from the board on screen.
    w.t.prefs.SetInt("Fidget", c.fidget);
    w.t.prefs.SetInt("Level", c.level);
    // Clearing the trace here leaves only this case's scene load to be compared.
    w.t.world.trace().Clear();
    if (std::string(c.command) == "nextLevel") {
      w.game().nextLevel();
    } else {
      w.game().goNext();
    }
    w.t.Frames(1);
    EXPECT_EQ(w.t.prefs.GetInt("Fidget", -1), c.next_fidget) << c.command << " " << c.fidget;
    EXPECT_EQ(w.t.prefs.GetInt("Level", -1), c.next_level) << c.command << " " << c.fidget;
    EXPECT_EQ(ScenesLoaded(w.t.world), std::vector<std::string>{"Gameplay"});
  }
}

TEST(GameManager, SetColorDressesTheBoardAndSwitchesToThePopItView) {
  PopitWorld w;
  w.SolvePuzzle();
  // The colour panel opens 1 s after the last piece, so this waits just past it.
  w.t.Seconds(1.2);
  const int buzz = w.Vibrations();
  // Finishing the puzzle has already played the task sound, hence the count taken before the
  // colour is chosen.
  const std::size_t tasks = w.Lines("sound", "source", "TaskSound").size();
  GameManager& game = w.game();
  LevelHandling& handler = w.handler();
  game.setColor(2);
  EXPECT_EQ(handler.fidgetMaterial->GetTexture("_MainTex"), game.allTextures[2].name());
  EXPECT_EQ(game.PopParticleMaterial->GetColor("_TintColor"), game.textureColors[2]);
  EXPECT_FALSE(handler.Puzzle->active_self());
  EXPECT_FALSE(handler.objectImages->active_self());
  EXPECT_TRUE(handler.popIt->active_self());
  EXPECT_TRUE(handler.shakeObj->IsPlaying("shake"));
  // setColor's own sound and buzz, then nextButton's.
  EXPECT_EQ(w.Lines("sound", "source", "TaskSound").size(), tasks + 2);
  EXPECT_EQ(w.Vibrations(), buzz + 2);
  EXPECT_FALSE(game.tutorialTask2->active_self());
  EXPECT_TRUE(game.tutorialTask4->active_self());
}

TEST(GameManager, AColourOutsideTheListsIsIgnored) {
  PopitWorld w;
  GameManager& game = w.game();
  const int buzz = w.Vibrations();
  // The ids are one below the range, the first one past it, and one far beyond.
  for (int id : {-1, static_cast<int>(game.allTextures.size()), 1000}) {
    game.setColor(id);
    EXPECT_EQ(w.handler().fidgetMaterial->GetTexture("_MainTex"), "") << id;
    EXPECT_TRUE(w.handler().Puzzle->active_self()) << id;
  }
  // An ignored colour must return before the vibration, not merely leave the material alone.
  EXPECT_EQ(w.Vibrations(), buzz);
  // Both lists are indexed by the same colour id, so their lengths have to agree; valid ids run
  // from 0 to 7.
  ASSERT_EQ(game.allTextures.size(), 8u);
  ASSERT_EQ(game.textureColors.size(), 8u);
}

TEST(GameManager, TheBoardMaterialLosesItsColourWhenTheHandlerGoes) {
  PopitWorld w;
  w.game().setColor(1);
  // The pointer is read again after the scene has reloaded, so the test relies on the material
  // outliving the handler that dressed it.
  tb::Material* board = w.handler().fidgetMaterial.get();
  ASSERT_NE(board->GetTexture("_MainTex"), "");
  w.game().restart();
  w.t.Frames(1);
  EXPECT_EQ(board->GetTexture("_MainTex"), "");
}

TEST(GameManager, BackgroundScrollsAtThreeHundredthsOfATexturePerSecond) {
  PopitWorld w;
  w.t.Seconds(2.0);
  const glm::vec2 offset = w.game().bg->GetTextureOffset("_MainTex");
  EXPECT_FLOAT_EQ(offset.x, 0.0f);
  // The expected offset comes from the clock and not from 2.0, because building the world has
  // already run a frame. Two seconds give about 0.06, which also clears the lower bound below.
  EXPECT_NEAR(offset.y, static_cast<float>(w.t.world.clock().game_time) * 0.03f, 1e-4f);
  EXPECT_GT(offset.y, 0.05f);
}

TEST(GameManager, EndOfLevelCommandsGoWhereTheySay) {
  struct Case {
    void (GameManager::*command)();
    const char* scene;
    int show_ads;  // -1: not written
  };
  const Case cases[] = {
      {&GameManager::restart, "Gameplay", -1},    {&GameManager::back, "ModeSelection", -1},
      {&GameManager::goHome, "MainMenu", 1},      {&GameManager::goBack, "ModeSelection", 5},
      {&GameManager::mainMenu, "FakeLoading", 5},
  };
  for (const Case& c : cases) {
    // Each case gets a new world, since a stored "showAds" would carry over and some commands
    // leave the Gameplay scene.
    PopitWorld w;
    w.t.world.trace().Clear();
    (w.game().*c.command)();
    w.t.Frames(1);
    EXPECT_EQ(ScenesLoaded(w.t.world), std::vector<std::string>{c.scene}) << c.scene;
    EXPECT_EQ(w.t.prefs.GetInt("showAds", -1), c.show_ads) << c.scene;
  }
}

TEST(GameManager, RemoveAdsWritesTheFlagAndHidesBothSmallBanners) {
  PopitWorld w(0, false, /*ads=*/true);
  // Drops ad calls traced while the scene was loading, so the list below holds only what removeAds
  // caused.
  w.t.world.trace().Clear();
  w.game().removeAds();
  EXPECT_EQ(w.t.prefs.GetInt("removeads", 0), 1);
  EXPECT_EQ(AdCalls(w.t.world),
            (std::vector<std::string>{"Hide_SmallBanner1Event", "Hide_SmallBanner2Event"}));
  PopitWorld quiet;  // no ad service: only the flag
  quiet.game().removeAds();
  EXPECT_EQ(quiet.t.prefs.GetInt("removeads", 0), 1);
}

TEST(CharacterEnable, EachEnablingShowsTheNextCharacterAndTurnsTheMusicDown) {
  tb::testing::TestWorld t;
  AddAdService(t.world);
  tb::GameObject& root = t.world.CreateObject("Cheer");
  // Switched off before the component is added, so that the first enabling it sees is the one in
  // the loop.
  root.SetActive(false);
  auto* chooser = root.AddComponent<CharacterEnable>();
  for (const char* name : {"A", "B", "C"}) {
    chooser->allCharacter.emplace_back(&t.world.CreateObject(name));
  }
  std::vector<int> shown;
  // Four enablings for three characters, so the last one shows the wrap back to the first.
  for (int i = 0; i < 4; ++i) {
    root.SetActive(true);
    for (int k = 0; k < 3; ++k) {
      // Each active character is recorded, so one left on from the round before would lengthen the
      // list and fail the comparison.
      if (chooser->allCharacter[static_cast<std::size_t>(k)]->active_self()) shown.push_back(k);
    }
    root.SetActive(false);
  }
  EXPECT_EQ(shown, (std::vector<int>{0, 1, 2, 0}));
  EXPECT_FLOAT_EQ(MusicVolume(t.world), 0.1f);
}

}  // namespace
}  // namespace toybox::testing
