// Every clip the content describes comes out as a sound a player can hear and nothing that
// hurts: the asked length, audible, never clipped, starting and ending at silence (no click
// at either end), and the same samples every time.
#include "frontend/audio/clip_synth.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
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

}  // namespace
}  // namespace tb::frontend
