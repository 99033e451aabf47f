/*
 * Measures how sharply a picture changes between neighbouring texels, finds the smallest
 * enlargement that keeps nearest sampling within an error, and builds the enlarged picture. The
 * steps from StepsOf feed NearestScale, whose answer serves as the k of EnlargeForNearest; both 0
 * (no copy will do) and 1 (the picture is enough) make that function give the picture back at its
 * own size. Nothing is kept between calls.
 */
#include "frontend/render/nearest_copy.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace tb::frontend {

namespace {

// Channels are compared as signed ints, since an unsigned difference would wrap round when b's is
// the larger.
int Step(std::uint32_t a, std::uint32_t b) {
  int most = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const int d = static_cast<int>((a >> shift) & 0xffu) - static_cast<int>((b >> shift) & 0xffu);
    most = std::max(most, std::abs(d));
  }
  return most;
}

// Where a copy texel's centre falls among the picture's texels: the two it lies between and
// its weight towards the second, of 256.
struct Tap {
  int i0 = 0, i1 = 0;
  std::uint32_t w = 0;
};

std::vector<Tap> Taps(int size, int k, bool wrap) {
  std::vector<Tap> taps(static_cast<std::size_t>(size) * k);
  for (int j = 0; j < size * k; ++j) {
    // With size 4 and k 2, j = 0 gives x = -0.25, so i is -1 and w is 192: three quarters from
    // texel 0, the rest from texel 3 when wrapped or texel 0 again when clamped.
    const double x = (j + 0.5) / k - 0.5;
    const int i = static_cast<int>(std::floor(x));
    Tap& t = taps[static_cast<std::size_t>(j)];
    t.w = static_cast<std::uint32_t>(std::lround((x - i) * 256.0));
    if (wrap) {
      // i can be -1 and a C++ remainder keeps its sign, so size is added first.
      t.i0 = (i + size) % size;
      t.i1 = (i + 1) % size;
    } else {
      t.i0 = std::clamp(i, 0, size - 1);
      t.i1 = std::clamp(i + 1, 0, size - 1);
    }
  }
  return taps;
}

}  // namespace

TexelSteps StepsOf(const Bitmap& b) {
  TexelSteps s;
  if (b.empty()) return s;
  for (int y = 0; y < b.height; ++y) {
    const std::uint32_t* row = b.pixels.data() + static_cast<std::size_t>(y) * b.width;
    const std::uint32_t* next =
        b.pixels.data() + static_cast<std::size_t>((y + 1) % b.height) * b.width;
    for (int x = 0; x < b.width; ++x) {
      s.across = std::max(s.across, Step(row[x], row[(x + 1) % b.width]));
      s.down = std::max(s.down, Step(row[x], next[x]));
    }
  }
  return s;
}

int NearestScale(const TexelSteps& steps, int width, int height, int error, CopyLimits most) {
  if (width <= 0 || height <= 0 || error <= 0) return 0;
  const int spread = steps.across + steps.down;
  for (int k = 1; k <= kMostNearestScale; ++k) {
    // The bound spread / 2k, multiplied out to stay in integers: a spread of 20 with an error of 3
    // fails at k = 3 (18) and passes at k = 4 (24).
    if (spread > 2 * k * error) continue;
    if (k == 1) return 1;
    const std::size_t texels =
        static_cast<std::size_t>(width) * k * static_cast<std::size_t>(height) * k;
    const bool fits = texels <= most.texels && std::max(width, height) <= most.side / k;
    // A larger k would only take more room, so the first one within the error settles the answer.
    return fits ? k : 0;
  }
  return 0;
}

Bitmap EnlargeForNearest(const Bitmap& b, int k, bool wrap) {
  if (b.empty() || k <= 1) return b;
  const std::vector<Tap> across = Taps(b.width, k, wrap), down = Taps(b.height, k, wrap);
  Bitmap out(b.width * k, b.height * k);
  // Across first, each picture row once, kept at 256 times its channels; then down, rounded
  // once at the end.
  const std::size_t wide = static_cast<std::size_t>(out.width) * 4;
  std::vector<std::uint32_t> rows(static_cast<std::size_t>(b.height) * wide);
  for (int y = 0; y < b.height; ++y) {
    const std::uint32_t* in = b.pixels.data() + static_cast<std::size_t>(y) * b.width;
    std::uint32_t* row = rows.data() + static_cast<std::size_t>(y) * wide;
    for (int x = 0; x < out.width; ++x) {
      const Tap& t = across[static_cast<std::size_t>(x)];
      for (int c = 0; c < 4; ++c) {
        const std::uint32_t a = (in[t.i0] >> (8 * c)) & 0xffu, z = (in[t.i1] >> (8 * c)) & 0xffu;
        row[static_cast<std::size_t>(x) * 4 + static_cast<std::size_t>(c)] =
            a * (256 - t.w) + z * t.w;
      }
    }
  }
  for (int y = 0; y < out.height; ++y) {
    const Tap& t = down[static_cast<std::size_t>(y)];
    const std::uint32_t* r0 = rows.data() + static_cast<std::size_t>(t.i0) * wide;
    const std::uint32_t* r1 = rows.data() + static_cast<std::size_t>(t.i1) * wide;
    std::uint32_t* o = out.pixels.data() + static_cast<std::size_t>(y) * out.width;
    for (int x = 0; x < out.width; ++x) {
      std::uint32_t c = 0;
      for (int ch = 0; ch < 4; ++ch) {
        const std::size_t i = static_cast<std::size_t>(x) * 4 + static_cast<std::size_t>(ch);
        // Each pass scales by 256, hence the shift by 16, with 32768 as the rounding half. The
        // largest sum, 255 * 65536 + 32768, fits in 32 bits.
        const std::uint32_t v = (r0[i] * (256 - t.w) + r1[i] * t.w + 32768u) >> 16;
        c |= std::min(v, 255u) << (8 * ch);
      }
      o[x] = c;
    }
  }
  out.serial = b.serial;
  return out;
}

}  // namespace tb::frontend
