#include "frontend/render/nearest_copy.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace tb::frontend {

namespace {

int Step(std::uint32_t a, std::uint32_t b) {
  int most = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const int d = static_cast<int>((a >> shift) & 0xffu) - static_cast<int>((b >> shift) & 0xffu);
    most = std::max(most, std::abs(d));
  }
  return most;
}

// Where a copy texel's centre falls among the picture's texels: the two it lies between and
// its weight towards the second.
struct Tap {
  int i0 = 0, i1 = 0;
  float f = 0;
};

std::vector<Tap> Taps(int size, int k, bool wrap) {
  std::vector<Tap> taps(static_cast<std::size_t>(size) * k);
  for (int j = 0; j < size * k; ++j) {
    const float x = (static_cast<float>(j) + 0.5f) / static_cast<float>(k) - 0.5f;
    const int i = static_cast<int>(std::floor(x));
    Tap& t = taps[static_cast<std::size_t>(j)];
    t.f = x - static_cast<float>(i);
    if (wrap) {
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

int NearestScale(const TexelSteps& steps, int width, int height, int error,
                 std::size_t most_texels) {
  if (width <= 0 || height <= 0 || error <= 0) return 0;
  const int spread = steps.across + steps.down;
  for (int k = 1; k <= kMostNearestScale; ++k) {
    if (spread > 2 * k * error) continue;
    const std::size_t texels =
        static_cast<std::size_t>(width) * k * static_cast<std::size_t>(height) * k;
    return k == 1 || texels <= most_texels ? k : 0;
  }
  return 0;
}

Bitmap EnlargeForNearest(const Bitmap& b, int k, bool wrap) {
  if (b.empty() || k <= 1) return b;
  const std::vector<Tap> across = Taps(b.width, k, wrap), down = Taps(b.height, k, wrap);
  Bitmap out(b.width * k, b.height * k);
  auto channel = [](std::uint32_t c, int shift) {
    return static_cast<float>((c >> shift) & 0xffu);
  };
  for (int y = 0; y < out.height; ++y) {
    const Tap& ty = down[static_cast<std::size_t>(y)];
    const std::uint32_t* r0 = b.pixels.data() + static_cast<std::size_t>(ty.i0) * b.width;
    const std::uint32_t* r1 = b.pixels.data() + static_cast<std::size_t>(ty.i1) * b.width;
    for (int x = 0; x < out.width; ++x) {
      const Tap& tx = across[static_cast<std::size_t>(x)];
      std::uint32_t c = 0;
      for (int shift = 0; shift < 32; shift += 8) {
        const float top = channel(r0[tx.i0], shift) +
                          (channel(r0[tx.i1], shift) - channel(r0[tx.i0], shift)) * tx.f;
        const float bottom = channel(r1[tx.i0], shift) +
                             (channel(r1[tx.i1], shift) - channel(r1[tx.i0], shift)) * tx.f;
        const float v = top + (bottom - top) * ty.f;
        c |= static_cast<std::uint32_t>(std::clamp(std::lround(v), 0L, 255L)) << shift;
      }
      out.at(x, y) = c;
    }
  }
  out.serial = b.serial;
  return out;
}

}  // namespace tb::frontend
