// Sound clips made from their descriptions (asset_types.h AudioClip): soft, toy-like sounds
// rather than test tones. Every clip is mono floats in -1 to 1 at the asked sample rate,
// `duration` seconds long, faded at both ends so that nothing clicks, peaking at 0.8 times
// its volume (clips are alike in loudness and none clips); the same description always
// gives the same samples (noise is seeded from the clip's seed).
#pragma once

#include <cstddef>
#include <vector>

#include "engine/asset_types.h"

namespace tb::frontend {

std::vector<float> SynthesiseClip(const AudioClip& clip, int sample_rate);
// The number of samples SynthesiseClip gives, without making them.
std::size_t ClipLength(const AudioClip& clip, int sample_rate);

}  // namespace tb::frontend
