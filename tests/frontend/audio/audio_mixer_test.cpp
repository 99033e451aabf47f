// The mixer: overlapping one-shots add up, volume scales, pitch speeds a voice up, and
// without an audio device voices still end on time and are taken off their source. Clips are
// made ahead a bounded slice a frame, and sound as made whole.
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

struct FakeOutput final : AudioOutput {
  explicit FakeOutput(int rate) : rate(rate) {}
  int sample_rate() const override { return rate; }
  void SetPaused(bool p) override { paused = p; }
  int rate;
  bool paused = true;
};

// A world whose library has a long loop and a short pop, with a source to play them.
struct LibraryFixture {
  LibraryFixture() {
    std::string error;
    auto library = AssetLibrary::Parse(
        R"({"clips": {"music": {"synth": "musicLoop", "duration": 2.0, "tempo": 120},
                      "pop": {"synth": "pop", "duration": 0.12, "frequency": 600}}})",
        "clips.json", nullptr, &error);
    EXPECT_TRUE(library) << error;
    Assets::Of(t.world).SetLibrary(library);
    source = t.world.CreateObject("Speaker").AddComponent<AudioSource>();
    source->clip = "music";
    source->loop = true;
    t.Frames(1);
  }
  // Syncs until nothing is left to make ahead; answers the Syncs that made something, each
  // checked against the budget.
  int SyncUntilMade() {
    int busy = 0;
    for (int i = 0; i < 1000; ++i) {
      mixer.Sync(t.world, 0.0);
      EXPECT_LE(mixer.synthesised_in_last_sync(), AudioMixer::kAheadPerSync);
      if (mixer.synthesised_in_last_sync() == 0) break;
      ++busy;
    }
    return busy;
  }
  std::vector<float> Mixed(int frames) {
    std::vector<float> out(static_cast<std::size_t>(frames) * 2);
    mixer.Mix(out.data(), frames);
    return out;
  }
  testing::TestWorld t;
  AudioSource* source = nullptr;
  AudioMixer mixer;
};

// The 2-second loop (96,000 samples) is made over many frames before anything plays it, and
// then plays exactly as the same loop made whole the moment it was wanted.
TEST(AudioMixer, ClipsMadeAheadInSlicesPlayAsMadeWholeAtFirstUse) {
  LibraryFixture ahead, at_use;
  EXPECT_GT(ahead.SyncUntilMade(), 96000 / static_cast<int>(AudioMixer::kAheadPerSync));
  EXPECT_EQ(ahead.mixer.synthesised_clips(), 2u);

  for (LibraryFixture* f : {&ahead, &at_use}) {
    f->source->Play();
    f->mixer.Sync(f->t.world, 0.0);
  }
  EXPECT_EQ(ahead.mixer.synthesised_in_last_sync(), 0u);  // nothing left to make at first use
  EXPECT_GE(at_use.mixer.synthesised_in_last_sync(), 96000u);
  const std::vector<float> heard = ahead.Mixed(48000);
  EXPECT_GT(*std::max_element(heard.begin(), heard.end()), 0.1f);
  EXPECT_EQ(heard, at_use.Mixed(48000));
}

// An output at another rate arrives while the loop plays (a browser's sound starts on the
// first touch): the loop goes on while it is made again a slice a frame, then carries on from
// the same place in time in the remade clip, as if the output had been there from the start.
TEST(AudioMixer, ALoopPlayingWhenTheRateChangesMovesToTheRemadeClipInTime) {
  FakeOutput late_output(24000), early_output(24000);
  LibraryFixture late, early;
  early.mixer.SetOutput(&early_output);
  for (LibraryFixture* f : {&late, &early}) {
    f->SyncUntilMade();
    f->source->Play();
    f->mixer.Sync(f->t.world, 0.0);
  }
  late.Mixed(4800);  // 0.1 s at 48 kHz
  early.Mixed(2400);
  late.mixer.SetOutput(&late_output);
  late.mixer.Sync(late.t.world, 0.0);
  // Still playing the 48 kHz loop, stepped two samples a frame, while the 24 kHz one is made.
  const std::vector<float> meanwhile = late.Mixed(1);
  EXPECT_NE(meanwhile[0], 0.0f);
  EXPECT_GT(late.SyncUntilMade(), 1);
  early.Mixed(1);
  EXPECT_EQ(late.Mixed(24000), early.Mixed(24000));
  late.mixer.SetOutput(nullptr);
  early.mixer.SetOutput(nullptr);
}

}  // namespace
}  // namespace tb::frontend
