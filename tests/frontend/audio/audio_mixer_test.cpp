// The mixer: overlapping one-shots add up, volume scales, pitch speeds a voice up, and
// without an audio device voices still end on time and are taken off their source.
#include "frontend/audio/audio_mixer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/assets.h"
#include "engine/audio.h"
#include "support/test_world.h"

namespace tb::frontend {
namespace {

struct MixerFixture {
  MixerFixture() {
    AudioClip tone;
    tone.name = "tone";
    tone.synth = AudioClip::Synth::Tone;
    tone.duration = 0.5f;
    tone.frequency = 220.0f;
    tone.volume = 0.75f;  // a 0.6 peak: two at once still below the limiter's knee
    Assets::Of(t.world).AddClip(tone);
    source = t.world.CreateObject("Speaker").AddComponent<AudioSource>();
    source->clip = "tone";
    t.Frames(1);
  }
  // Loudest sample in the next `frames` of output (mid-clip, past the fade-in).
  float Peak(int frames = 4800) {
    std::vector<float> out(static_cast<std::size_t>(frames) * 2);
    mixer.Mix(out.data(), frames);
    float peak = 0;
    for (float v : out) peak = std::max(peak, std::fabs(v));
    return peak;
  }
  testing::TestWorld t;
  AudioSource* source = nullptr;
  AudioMixer mixer;
};

TEST(AudioMixer, OneShotsOverlapAndVolumeScales) {
  MixerFixture one, two, quiet;
  one.source->PlayOneShot("tone");
  two.source->PlayOneShot("tone");
  two.source->PlayOneShot("tone");
  quiet.source->volume = 0.25f;
  quiet.source->PlayOneShot("tone");
  for (MixerFixture* f : {&one, &two, &quiet}) f->mixer.Sync(f->t.world, 0.0);
  EXPECT_EQ(two.mixer.live_voices(), 2u);
  const float single = one.Peak();
  ASSERT_GT(single, 0.05f);
  EXPECT_GT(two.Peak(), single * 1.4f);  // the soft limiter bends loud sums a little
  EXPECT_NEAR(quiet.Peak(), single * 0.25f, single * 0.05f);
}

TEST(AudioMixer, VoicesEndOnTimeWithoutADeviceFasterAtHigherPitch) {
  MixerFixture normal, fast;
  fast.source->pitch = 2.0f;
  for (MixerFixture* f : {&normal, &fast}) {
    f->source->PlayOneShot("tone");
    f->mixer.Sync(f->t.world, 0.0);
  }
  // 0.3 s in: the fast voice (0.25 s long at pitch 2) is over, the normal one (0.5 s) is not.
  for (int i = 0; i < 3; ++i) {
    for (MixerFixture* f : {&normal, &fast}) f->mixer.Sync(f->t.world, 0.1);
  }
  for (MixerFixture* f : {&normal, &fast}) f->mixer.Sync(f->t.world, 0.0);
  EXPECT_TRUE(fast.source->voices().empty());
  EXPECT_EQ(normal.source->voices().size(), 1u);
  for (int i = 0; i < 4; ++i) normal.mixer.Sync(normal.t.world, 0.1);
  normal.mixer.Sync(normal.t.world, 0.0);
  EXPECT_TRUE(normal.source->voices().empty());
  EXPECT_EQ(normal.mixer.live_voices(), 0u);
}

// An output that arrives late at another rate (a browser's sound starts on the first touch):
// the clips are made again for it, so a voice lasts as long in time as it would have.
TEST(AudioMixer, AnOutputAttachedLaterAtAnotherRateKeepsVoicesTheirLength) {
  struct FakeOutput final : AudioOutput {
    int sample_rate() const override { return 24000; }
    void SetPaused(bool p) override { paused = p; }
    bool paused = true;
  } output;
  MixerFixture f;
  f.source->PlayOneShot("tone");
  f.mixer.Sync(f.t.world, 0.0);
  f.mixer.SetOutput(&output);
  EXPECT_FALSE(output.paused);
  EXPECT_EQ(f.mixer.sample_rate(), 24000);
  f.mixer.Sync(f.t.world, 0.0);
  // The 0.5 s tone is 12000 frames at 24 kHz: sounding in the first 6000, over by 12600.
  EXPECT_GT(f.Peak(6000), 0.05f);
  f.Peak(6600);
  f.mixer.Sync(f.t.world, 0.0);
  f.mixer.Sync(f.t.world, 0.0);
  EXPECT_TRUE(f.source->voices().empty());
  f.mixer.SetOutput(nullptr);
}

// A run nobody will hear makes no clip, and its voices still end when their clips would.
TEST(AudioMixer, ASilentRunMakesNoClipAndEndsVoicesOnTime) {
  MixerFixture f;
  f.mixer.SetSilent(true);
  f.source->PlayOneShot("tone");
  f.mixer.Sync(f.t.world, 0.0);
  EXPECT_EQ(f.mixer.live_voices(), 1u);
  for (int i = 0; i < 4; ++i) f.mixer.Sync(f.t.world, 0.1);
  f.mixer.Sync(f.t.world, 0.0);
  EXPECT_EQ(f.source->voices().size(), 1u);  // 0.4 s of a 0.5 s tone
  f.mixer.Sync(f.t.world, 0.2);
  f.mixer.Sync(f.t.world, 0.0);
  EXPECT_TRUE(f.source->voices().empty());
  EXPECT_EQ(f.mixer.synthesised_clips(), 0u);
}

// Muted, the mix is silence itself (every sample +0.0) while voices run their course and end
// on time, however loud a scene then sets a source; unmuted, what plays is heard again.
TEST(AudioMixer, MutedMixesSilenceWhileVoicesRunTheirCourse) {
  MixerFixture f;
  SetMuted(f.t.world, true);
  f.source->PlayOneShot("tone");
  f.source->volume = 1.0f;  // a scene's own volume write
  f.mixer.Sync(f.t.world, 0.0);
  EXPECT_EQ(f.mixer.live_voices(), 1u);
  std::vector<float> out(4800 * 2, 1.0f);
  f.mixer.Mix(out.data(), 4800);
  EXPECT_TRUE(
      std::all_of(out.begin(), out.end(), [](float v) { return v == 0.0f && !std::signbit(v); }));
  f.Peak(24000 + 2400);  // past the 0.5 s tone's end
  f.mixer.Sync(f.t.world, 0.0);
  f.mixer.Sync(f.t.world, 0.0);
  EXPECT_TRUE(f.source->voices().empty());

  SetMuted(f.t.world, false);
  f.source->PlayOneShot("tone");
  f.mixer.Sync(f.t.world, 0.0);
  EXPECT_GT(f.Peak(), 0.05f);
}

}  // namespace
}  // namespace tb::frontend
