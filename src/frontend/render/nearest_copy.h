// Smooth pictures sampled at one texel instead of four. Bilinear filtering reads and mixes four
// texels for every pixel, which on a CPU rasteriser is half the cost of a full-screen textured
// draw. Where a picture changes little from one texel to the next (a gradient, soft dots), the
// texel nearest the sample point already shows nearly what the mix would; a copy enlarged k
// times, each of its texels the mix at its own centre, brings every sample point within half
// a texel of the copy's, so the nearest texel of the copy is within (across + down) / 2k of
// the mix, where across and down are the picture's largest steps between neighbouring texels.
#pragma once

#include <cstddef>

#include "frontend/render/framebuffer.h"

namespace tb::frontend {

// The largest change between neighbouring texels in any channel (of 255), across and down,
// the pairs that meet where the picture wraps round included.
struct TexelSteps {
  int across = 0, down = 0;
};
TexelSteps StepsOf(const Bitmap& b);

// The largest copy allowed: its texels in all, and its longest side (the driver's largest
// texture: a long thin picture, a one-texel sky ramp, may pass it enlarged, 4096 on many
// phones, and a texture the driver refuses is never made).
struct CopyLimits {
  std::size_t texels = 0;
  int side = 0;
};

// How many times larger (1 to kMostNearestScale; 1: the picture itself) a copy must be for its
// nearest texel to stay within `error` (of 255) of the bilinear mix everywhere, given the
// picture's steps and size; 0 when no copy within `most` is enough.
// (Eight: a small gradient that repeats, whose ends meet in one large step, as pop-it's
// boards' are, is within the error at six times its size.)
constexpr int kMostNearestScale = 8;
int NearestScale(const TexelSteps& steps, int width, int height, int error, CopyLimits most);

// `b` enlarged k times, each texel the bilinear mix of `b` at its centre (texel centres at
// half texels; at the edges wrapped round when `wrap`, else clamped), rounded.
Bitmap EnlargeForNearest(const Bitmap& b, int k, bool wrap);

}  // namespace tb::frontend
