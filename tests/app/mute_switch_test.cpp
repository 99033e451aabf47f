// The speaker on every screen: a tap turns all the sound off (and on again), saves the choice
// under its own key and never under the scene flow's "Sound" flag, writes a "mute" line, and
// every screen's speaker shows the state it finds on arrival.
#include "app/mute_switch.h"

#include <gtest/gtest.h>

#include <string>

#include "app/trace_lines.h"
#include "engine/audio.h"
#include "engine/object.h"
#include "support/test_world.h"

namespace toybox {
namespace {

using testing::LinesOf;

tb::GameObject* ActiveNamed(tb::World& world, const std::string& name) {
  for (tb::GameObject* o : world.objects()) {
    if (o && o->name() == name && o->active_in_hierarchy()) return o;
  }
  return nullptr;
}

std::string Picture(tb::GameObject& speaker) {
  return speaker.GetComponent<tb::Image>()->sprite;
}

TEST(MuteSwitch, ATapMutesEverythingSavesItAndLeavesTheSoundFlagAlone) {
  tb::testing::TestWorld t;
  t.LoadContent("MainMenu");
  t.Frames(2);
  t.prefs.SetInt("Sound", 7);
  tb::GameObject* speaker = ActiveNamed(t.world, "MuteSwitch");
  ASSERT_NE(speaker, nullptr);
  EXPECT_EQ(Picture(*speaker), "pic_sound_on");

  speaker->GetComponent<tb::Button>()->Click();
  EXPECT_TRUE(tb::IsMuted(t.world));
  EXPECT_EQ(t.prefs.GetInt(tb::kMutedPrefKey), 1);
  EXPECT_EQ(t.prefs.GetInt("Sound"), 7);
  EXPECT_EQ(Picture(*speaker), "pic_sound_off");
  auto lines = LinesOf(t.world, "mute");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0]["muted"], true);
  // Sounds are still played and traced while muted: only what is heard changes.
  const auto sounds = LinesOf(t.world, "sound").size();
  tb::PlayButtonClick(t.world);
  EXPECT_EQ(LinesOf(t.world, "sound").size(), sounds + 1);

  speaker->GetComponent<tb::Button>()->Click();
  EXPECT_FALSE(tb::IsMuted(t.world));
  EXPECT_EQ(t.prefs.GetInt(tb::kMutedPrefKey), 0);
  lines = LinesOf(t.world, "mute");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1]["muted"], false);
}

// Every screen has the speaker, showing the saved state from its first frame.
TEST(MuteSwitch, EveryScreenHasOneShowingTheSavedState) {
  for (bool muted : {false, true}) {
    for (const char* scene :
         {"Splash", "MainMenu", "FakeLoading", "loading", "ModeSelection", "Gameplay", "game",
          "SlimeAsmr", "FruitCollecting", "BulbScene", "LightSceneOn", "BaloonScene"}) {
      SCOPED_TRACE(std::string(scene) + (muted ? " muted" : " sound on"));
      tb::testing::TestWorld t;
      t.prefs.SetInt(tb::kMutedPrefKey, muted ? 1 : 0);
      tb::RestoreMuted(t.world);
      t.LoadContent(scene);
      t.Frames(1);
      tb::GameObject* speaker = ActiveNamed(t.world, "MuteSwitch");
      ASSERT_NE(speaker, nullptr);
      EXPECT_EQ(Picture(*speaker), muted ? "pic_sound_off" : "pic_sound_on");
      EXPECT_EQ(tb::IsMuted(t.world), muted);
      // A finger's size, and clear of the small banners' strips along the top and bottom
      // edges (100 pixels deep) by more than a finger's slip.
      const auto r = speaker->GetComponent<tb::RectTransform>()->ScreenRect();
      ASSERT_TRUE(r);
      EXPECT_GE((*r)[2], 89.0f);
      EXPECT_GE((*r)[3], 89.0f);
      EXPECT_GE((*r)[1], 100.0f + 15.0f);
      EXPECT_LE((*r)[1] + (*r)[3], 1280.0f - 100.0f - 15.0f);
      auto lines = LinesOf(t.world, "mute");
      ASSERT_EQ(lines.size(), 1u);  // the start-up's
      EXPECT_EQ(lines[0]["frame"], 0);
    }
  }
}

}  // namespace
}  // namespace toybox
