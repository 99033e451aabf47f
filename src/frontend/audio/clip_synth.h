// Sound clips made from their descriptions (asset_types.h AudioClip): soft, toy-like sounds
// rather than test tones. Every clip is mono floats in -1 to 1 at the asked sample rate,
// `duration` seconds long, faded at both ends so that nothing clicks, peaking at 0.8 times
// its volume (clips are alike in loudness and none clips); the same description always
// gives the same samples (noise is seeded from the clip's seed), whether made whole or a
// slice at a time.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "engine/asset_types.h"

namespace tb::frontend {

std::vector<float> SynthesiseClip(const AudioClip& clip, int sample_rate);

// One clip made over as many calls as it takes, so that a long one (an 8-second music loop
// is hundreds of thousands of samples of sines and exponentials) never holds up a frame.
// A clip's level comes from its peak over the whole clip, so its samples are only usable
// once it is done. Keeps its own copy of the description.
class ClipSynthesis {
 public:
  ClipSynthesis(const AudioClip& clip, int sample_rate);
  ~ClipSynthesis();
  ClipSynthesis(ClipSynthesis&&) noexcept;
  ClipSynthesis& operator=(ClipSynthesis&&) noexcept;

  // Goes on for about `budget` samples' worth of synthesis; answers the work done (in the
  // same unit; at most `budget`, and more than 0 until done).
  std::size_t Run(std::size_t budget);
  bool done() const { return stage_ == Stage::kDone; }
  // The clip's length in samples.
  std::size_t size() const { return out_.size(); }
  // The samples, once done (moved out).
  std::vector<float> Take();

  class Generator;  // makes the samples in order (clip_synth.cpp)

 private:
  enum class Stage { kMake, kPeak, kScale, kDone };
  float sr_;
  float volume_;
  std::vector<float> out_;
  std::unique_ptr<Generator> generator_;
  Stage stage_ = Stage::kMake;
  std::size_t done_ = 0;  // samples through the current stage
  float peak_ = 0.0f;
  float gain_ = 1.0f;
};
// The number of samples SynthesiseClip gives, without making them.
std::size_t ClipLength(const AudioClip& clip, int sample_rate);

}  // namespace tb::frontend
