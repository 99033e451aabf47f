/*
 * Exercises audio sources through two views of the same calls: the voices a source currently
 * holds, and the "sound" lines the world traces. Play drives one main voice, PlayOneShot adds
 * voices beside it, and both views are compared after stopping, switching the object off or
 * letting time pass. Clip lengths come from the world's assets, so a clip must be added there
 * before its voice can run out. Vibration is checked in the same double way, by a counter and by
 * trace lines.
 */
#include "engine/audio.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/trace_lines.h"
#include "engine/assets.h"
#include "support/test_world.h"

namespace tb {
namespace {

using testing::TestWorld;

// Reduces each traced sound line to "op:clip", in the order LinesOf returns them, so that a test
// can compare a whole sequence of calls at once.
std::vector<std::string> SoundOps(World& world) {
  std::vector<std::string> out;
  for (const auto& l : toybox::testing::LinesOf(world, "sound")) {
    out.push_back(l["op"].get<std::string>() + ":" + l["clip"].get<std::string>());
  }
  return out;
}

TEST(Audio, PlayRestartsOneShotsOverlapAndStopLeavesThem) {
  TestWorld t;
  GameObject& o = t.world.CreateObject("Source");
  auto* a = o.AddComponent<AudioSource>();
  a->clip = "music";
  a->pitch = 1.25f;
  a->volume = 0.4f;
  a->Play();
  a->Play();  // starts over: still one main voice
  a->PlayOneShot("pop");
  a->PlayOneShot("pop");
  // One main voice and two pops make three. The second Play replaced the first voice, although the
  // trace below still shows two "play" lines and no "stop" between them.
  ASSERT_EQ(a->voices().size(), 3u);
  EXPECT_TRUE(a->is_playing());
  a->Stop();
  EXPECT_FALSE(a->is_playing());
  EXPECT_EQ(a->voices().size(), 2u);  // the pops ring on
  EXPECT_EQ(SoundOps(t.world),
            (std::vector<std::string>{"play:music", "play:music", "play_once:pop", "play_once:pop",
                                      "stop:music"}));
  const auto first = toybox::testing::LinesOf(t.world, "sound").front();
  EXPECT_EQ(first["source"], "Source");
  EXPECT_FLOAT_EQ(first["pitch"].get<float>(), 1.25f);
  EXPECT_FLOAT_EQ(first["volume"].get<float>(), 0.4f);
  // Play() without an argument leaves the key out altogether, which separates it from the named
  // call below.
  EXPECT_FALSE(first.contains("name"));
  a->Play("theme");  // a caller that asked by name is named in the line
  EXPECT_EQ(toybox::testing::LinesOf(t.world, "sound").back()["name"], "theme");
}

TEST(Audio, SilentOnAnInactiveObjectAndPlayOnAwakeWhenEnabled) {
  TestWorld t;
  GameObject& o = t.world.CreateObject("Source");
  // The object is switched off before the source is added, so playOnAwake has no chance to act
  // until SetActive(true) further down.
  o.SetActive(false);
  auto* a = o.AddComponent<AudioSource>();
  a->clip = "music";
  a->playOnAwake = true;
  a->Play();
  a->PlayOneShot("pop");
  // Refused calls leave no trace line either, so the log shows just the sounds that really
  // started.
  EXPECT_TRUE(SoundOps(t.world).empty());
  o.SetActive(true);
  EXPECT_TRUE(a->is_playing());
  o.SetActive(false);
  EXPECT_FALSE(a->is_playing());
  EXPECT_TRUE(a->voices().empty());
}

TEST(Audio, VoicesEndWhenTheirClipHasRunOutAtTheSourcesPitch) {
  TestWorld t;
  AudioClip blip;
  blip.name = "blip";
  blip.duration = 0.5f;
  Assets::Of(t.world).AddClip(blip);
  GameObject& o = t.world.CreateObject("Source");
  auto* a = o.AddComponent<AudioSource>();
  a->clip = "blip";
  a->Play();
  a->PlayOneShot("blip");
  a->PlayOneShot("unknown");  // no length: lasts until stopped
  // 0.4 s is short of the 0.5 s clip, so all three voices are still there. The next 0.2 s takes
  // the total to 0.6 s and ends both "blip" voices.
  t.Seconds(0.4);
  EXPECT_TRUE(a->is_playing());
  EXPECT_EQ(a->voices().size(), 3u);
  t.Seconds(0.2);
  EXPECT_FALSE(a->is_playing());
  ASSERT_EQ(a->voices().size(), 1u);
  EXPECT_EQ(a->voices()[0].clip, "unknown");
  // At pitch 2 the 0.5 s clip lasts 0.25 s, so 0.3 s is enough to end it. The looping run
  // afterwards covers 2 s, eight such lengths, and must still be playing.
  a->pitch = 2.0f;  // twice as fast: half as long
  a->Play();
  t.Seconds(0.3);
  EXPECT_FALSE(a->is_playing());
  a->loop = true;  // a looping clip plays on
  a->Play();
  t.Seconds(2.0);
  EXPECT_TRUE(a->is_playing());
}

TEST(Vibrate, IsRecordedAndTraced) {
  TestWorld t;
  t.world.system().Vibrate();
  t.world.system().Vibrate();
  EXPECT_EQ(t.system.vibrations, 2);
  EXPECT_EQ(toybox::testing::LinesOf(t.world, "vibrate").size(), 2u);
}

}  // namespace
}  // namespace tb
