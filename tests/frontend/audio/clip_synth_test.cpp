// Every clip the content describes comes out as a sound a player can hear and nothing that
// hurts: the asked length, audible, never clipped, starting and ending at silence (no click
// at either end), and the same samples every time, whether made whole or in slices.
#include "frontend/audio/clip_synth.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "engine/assets.h"
#include "support/test_world.h"

namespace tb::frontend {
namespace {

TEST(ClipSynth, EveryContentClipIsAudibleUnclippedAndQuietAtItsEnds) {
  testing::TestWorld t;
  t.LoadContent("Splash");
  const auto& clips = t.content->assets()->clips;
  ASSERT_FALSE(clips.empty());
  constexpr int kRate = 44100;
  for (const auto& [name, clip] : clips) {
    SCOPED_TRACE(name);
    const std::vector<float> samples = SynthesiseClip(clip, kRate);
    ASSERT_EQ(samples.size(), static_cast<std::size_t>(clip.duration * kRate));
    float peak = 0;
    int pinned = 0;
    for (float s : samples) {
      ASSERT_TRUE(std::isfinite(s));
      peak = std::max(peak, std::abs(s));
      pinned += std::abs(s) >= 0.999f;
    }
    EXPECT_GT(peak, 0.1f) << "too quiet to hear";
    EXPECT_EQ(pinned, 0) << "clipped samples";
    EXPECT_LT(std::abs(samples.front()), 0.01f);
    EXPECT_LT(std::abs(samples.back()), 0.01f);
    EXPECT_EQ(samples, SynthesiseClip(clip, kRate));
  }
}

// A clip made a slice at a time is the clip made whole, bit for bit, and no slice does more
// than its budget: the mixer relies on both to make long clips ahead over many frames.
TEST(ClipSynth, MadeInSlicesIsTheClipMadeWholeAndKeepsToItsBudget) {
  testing::TestWorld t;
  t.LoadContent("Splash");
  for (const auto& [name, clip] : t.content->assets()->clips) {
    const std::vector<float> whole = SynthesiseClip(clip, 48000);
    for (const std::size_t budget : {std::size_t{1}, std::size_t{777}, std::size_t{8192}}) {
      SCOPED_TRACE(name + " in slices of " + std::to_string(budget));
      ClipSynthesis slices(clip, 48000);
      ASSERT_EQ(slices.size(), whole.size());
      std::size_t calls = 0;
      while (!slices.done()) {
        const std::size_t spent = slices.Run(budget);
        ASSERT_GT(spent, 0u);
        ASSERT_LE(spent, budget);
        ++calls;
      }
      EXPECT_GE(calls, whole.size() / budget);  // the synthesis itself spread too
      const std::vector<float> made = slices.Take();
      ASSERT_EQ(made.size(), whole.size());
      EXPECT_EQ(std::memcmp(made.data(), whole.data(), whole.size() * sizeof(float)), 0);
    }
  }
}

}  // namespace
}  // namespace tb::frontend
