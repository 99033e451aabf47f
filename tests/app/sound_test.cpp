/*
 * Runs the sound player and the sound holder inside simulated worlds and checks what they leave
 * behind in the trace, the preferences and the live objects. A played sound is written to the
 * trace as a "sound" line, and the tests filter those lines by op and clip to compare pitches and
 * clip names. Some tests build a player by hand from a short table, others start on a scene of the
 * shared content. Both classes keep one instance per world, so a new TestWorld starts a test
 * without survivors of an earlier one.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/sound_handler.h"
#include "app/sound_manager.h"
#include "app/trace_lines.h"
#include "support/shared_content.h"
#include "support/test_world.h"

namespace toybox {
namespace {

using tb::testing::TestWorld;

// A player built on an inactive object so that its table is in place when it is created.
SoundManager& MakePlayer(TestWorld& t, std::vector<Sounds> table, const char* name = "Sounds") {
  tb::GameObject& o = t.world.CreateObject(name);
  o.SetActive(false);
  auto* player = o.AddComponent<SoundManager>();
  player->sounds = std::move(table);
  // The player's sources exist by the time this returns:
  // EachEntryGetsItsOwnSourceWithTheEntrysSettings finds them without running a frame. Filling the
  // table after this point would be too late for them.
  o.SetActive(true);
  return *player;
}

// The `audio` member stays unset here; the player fills it with the source it makes for the entry.
Sounds Entry(std::string name, std::string clip, float pitch, float volume = 1.0f) {
  Sounds s;
  s.name = std::move(name);
  s.clip = std::move(clip);
  s.pitch = pitch;
  s.volume = volume;
  return s;
}

// The pitch of every "play" line of the trace for `clip`, in order.
std::vector<float> PlayedPitches(tb::World& world, const std::string& clip) {
  std::vector<float> out;
  for (const auto& l : testing::LinesOf(world, "sound")) {
    // `op` is tested first because operator[] on a const json object needs the key to exist, so
    // clip and pitch are read from "play" lines alone.
    if (l["op"] == "play" && l["clip"] == clip) out.push_back(l["pitch"].get<float>());
  }
  return out;
}

TEST(SoundManager, CollectCubePitchRunRisesAndRestartsAfterAPause) {
  TestWorld t;
  // The editor pitch of "collect_cube" is not used: a run always starts at exactly 1.
  SoundManager& player =
      MakePlayer(t, {Entry("collect_cube", "cube", 1.3f), Entry("tap", "tap", 0.8f)});
  t.Frames(1);

  player.Play("collect_cube");
  t.Seconds(0.5);
  player.Play("collect_cube");
  t.Seconds(0.5);
  player.Play("collect_cube");
  // The gaps of 0.5 s keep the run going and raise the pitch by 0.01 a play: 1, 1.01, 1.02. This
  // gap of 1.5 s ends the run, so the fourth play is back at 1.
  t.Seconds(1.5);
  player.Play("collect_cube");

  const std::vector<float> pitches = PlayedPitches(t.world, "cube");
  ASSERT_EQ(pitches.size(), 4u);
  EXPECT_FLOAT_EQ(pitches[0], 1.0f);
  // The raised pitches are float results that may be off in the last bits, which EXPECT_FLOAT_EQ
  // tolerates.
  EXPECT_FLOAT_EQ(pitches[1], 1.01f);
  EXPECT_FLOAT_EQ(pitches[2], 1.02f);
  EXPECT_FLOAT_EQ(pitches[3], 1.0f);
}

TEST(SoundManager, OtherNamesPlayAtTheirOwnPitchAndLeaveTheRunClockAlone) {
  TestWorld t;
  SoundManager& player =
      MakePlayer(t, {Entry("collect_cube", "cube", 1.0f), Entry("tap", "tap", 0.8f)});
  t.Frames(1);
  player.Play("collect_cube");
  t.Seconds(0.6);
  player.Play("tap");  // had it reset the clock, the run would still be on 0.6 s later
  t.Seconds(0.6);
  player.Play("collect_cube");

  EXPECT_EQ(PlayedPitches(t.world, "tap"), std::vector<float>{0.8f});
  // The two cube plays are 0.6 + 0.6 = 1.2 s apart, enough to end the run. A second value of 1.01
  // would mean that "tap" had kept it going. Vector equality allows no rounding, which suits
  // values that are not summed.
  EXPECT_EQ(PlayedPitches(t.world, "cube"), (std::vector<float>{1.0f, 1.0f}));
}

TEST(SoundManager, FirstEntryOfANameWinsAndUnknownNamesPlayNothing) {
  TestWorld t;
  // The two entries share a name but not a clip, so the clip in the trace tells which of them
  // answered.
  SoundManager& player =
      MakePlayer(t, {Entry("tap", "tap_first", 1.0f), Entry("tap", "tap_second", 1.0f, 0.5f)});
  t.Frames(1);
  player.Play("tap");
  player.Play("tap");
  player.Play("Tap");  // names are case-sensitive
  player.Play("nothing");

  std::vector<std::string> clips;
  for (const auto& l : testing::LinesOf(t.world, "sound")) {
    if (l["op"] == "play") clips.push_back(l["clip"].get<std::string>());
  }
  EXPECT_EQ(clips, (std::vector<std::string>{"tap_first", "tap_first"}));
  // This is the last sound line of whatever op, so neither "Tap" nor "nothing" left a later line
  // under its own name.
  EXPECT_EQ(testing::LinesOf(t.world, "sound").back()["name"], "tap");  // asked for by name
}

TEST(SoundManager, EachEntryGetsItsOwnSourceWithTheEntrysSettings) {
  TestWorld t;
  SoundManager& player =
      MakePlayer(t, {Entry("deal", "deal", 1.2f, 0.7f), Entry("win", "win", 0.9f, 0.4f)});
  std::vector<tb::AudioSource*> sources;
  player.object().GetComponentsInChildren(sources);
  // Fatal on purpose: the loop below indexes `sources` up to 1.
  ASSERT_EQ(sources.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    // The sources come back in table order, and each entry points at its own.
    ASSERT_EQ(player.sounds[i].audio.get(), sources[i]);
    EXPECT_EQ(sources[i]->clip, player.sounds[i].clip);
    EXPECT_FLOAT_EQ(sources[i]->pitch, player.sounds[i].pitch);
    EXPECT_FLOAT_EQ(sources[i]->volume, player.sounds[i].volume);
    EXPECT_FALSE(sources[i]->playOnAwake);
    EXPECT_FALSE(sources[i]->is_playing());
  }
}

TEST(SoundManager, ALaterCopyRemovesItselfAndTheFirstKeepsItsTable) {
  TestWorld t;
  SoundManager& first = MakePlayer(t, {Entry("tap", "tap", 1.0f)}, "First");
  tb::ObjectRef first_object(&first.object());
  // This table differs in clip and in length, so a merge or a replacement would show up below as a
  // second source or as a missing "tap" clip.
  SoundManager& second =
      MakePlayer(t, {Entry("tap", "other", 1.0f), Entry("win", "win", 1.0f)}, "Second");
  // The handle is taken before the frame runs, because the reference `second` must not be used
  // once its object is gone. The handle then tests false.
  tb::ObjectRef second_object(&second.object());
  t.Frames(1);

  EXPECT_FALSE(second_object);
  ASSERT_TRUE(first_object);
  EXPECT_EQ(SoundManager::instance(t.world), &first);
  EXPECT_TRUE(first_object->keep_across_scenes());
  std::vector<tb::AudioSource*> sources;
  first_object->GetComponentsInChildren(sources);
  EXPECT_EQ(sources.size(), 1u);
  first.Play("tap");
  EXPECT_EQ(PlayedPitches(t.world, "tap").size(), 1u);
}

TEST(SoundHandler, FirstHolderLivesWritesTheFlagAndALaterCopyGoes) {
  TestWorld t;
  auto* first = t.world.CreateObject("Holder").AddComponent<SoundHandler>();
  t.Frames(1);
  // The fallback of -1 tells a flag that was never written from one stored as 0.
  EXPECT_EQ(t.prefs.GetInt("Sound", -1), 1);
  EXPECT_TRUE(first->object().keep_across_scenes());

  // The controller clears the flag; a second holder arriving later must not set it again.
  first->mainMenuSoundSet(0);
  auto* second = t.world.CreateObject("Holder2").AddComponent<SoundHandler>();
  tb::ObjectRef second_object(&second->object());
  t.Frames(2);
  EXPECT_FALSE(second_object);
  EXPECT_EQ(SoundHandler::instance(t.world), first);
  // A 1 here would mean that the second holder wrote the flag before it went.
  EXPECT_EQ(t.prefs.GetInt("Sound", -1), 0);
}

TEST(SoundHandler, SurvivesASceneChangeAndTheNextScenesCopyGoes) {
  TestWorld t;
  tb::testing::StartOnSharedContent(t.world, "Gameplay");
  t.Frames(1);
  SoundHandler* holder = SoundHandler::instance(t.world);
  SoundManager* player = SoundManager::instance(t.world);
  ASSERT_NE(holder, nullptr);
  ASSERT_NE(player, nullptr);
  const std::size_t table = player->sounds.size();
  std::vector<tb::AudioSource*> before;
  // The source addresses are kept for comparison after the scene change: the surviving player must
  // still have the same sources in the same order, not a rebuilt set of equal size.
  player->object().GetComponentsInChildren(before);
  t.world.LoadScene("MainMenu");  // it carries a copy of the same object
  t.Frames(2);
  EXPECT_EQ(SoundHandler::instance(t.world), holder);
  EXPECT_EQ(SoundManager::instance(t.world), player);
  EXPECT_EQ(t.world.FindObjectsOfType<SoundHandler>().size(), 1u);
  EXPECT_EQ(t.world.FindObjectsOfType<SoundManager>().size(), 1u);
  EXPECT_EQ(player->sounds.size(), table);
  std::vector<tb::AudioSource*> after;
  player->object().GetComponentsInChildren(after);
  EXPECT_EQ(after, before);
  // The holder's sources are still there for the next pop-it scene.
  ASSERT_TRUE(holder->source && holder->TaskSound && holder->PlacementSound);
  EXPECT_EQ(holder->popitSound.name(), "sfx_pop");
}

// Pop-it plays through the holder and trading through the player without asking whether
// they are alive, so whichever scene a run starts in must bring them.
TEST(SoundObjects, AreAliveWhicheverSceneARunStartsIn) {
  const auto& names = tb::testing::Shared().content->SceneNames();
  // With no scene names the loop would pass without checking anything.
  ASSERT_FALSE(names.empty());
  for (const std::string& scene : names) {
    // A new world for each scene, since the objects are kept across scenes and one brought by an
    // earlier scene would hide its absence in a later one.
    TestWorld t;
    tb::testing::StartOnSharedContent(t.world, scene);
    t.Frames(1);
    SoundManager* player = SoundManager::instance(t.world);
    SoundHandler* holder = SoundHandler::instance(t.world);
    ASSERT_NE(player, nullptr) << scene;
    ASSERT_NE(holder, nullptr) << scene;
    EXPECT_TRUE(player->object().keep_across_scenes()) << scene;
    for (const Sounds& s : player->sounds) EXPECT_TRUE(s.audio) << scene << " " << s.name;
    EXPECT_TRUE(holder->source && holder->TaskSound && holder->PlacementSound) << scene;
  }
}

}  // namespace
}  // namespace toybox
