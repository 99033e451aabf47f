// Smooth pictures sampled at the nearest texel of a copy made for it: the copy's nearest texel
// stays within the promised error of the bilinear mix of the picture at every sample point,
// with the picture wrapping round or clamped at its edges.
#include "frontend/render/nearest_copy.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <random>

#include "engine/assets.h"
#include "frontend/render/procedural_art.h"

namespace tb::frontend {
namespace {

float Channel(std::uint32_t c, int shift) {
  return static_cast<float>((c >> shift) & 0xffu);
}

// The bilinear mix of `b` at (s, t), texel centres at half texels, in floats: what a GPU's
// linear filter gives, short of its rounding.
float Mix(const Bitmap& b, float s, float t, bool wrap, int shift) {
  const float x = s * static_cast<float>(b.width) - 0.5f;
  const float y = t * static_cast<float>(b.height) - 0.5f;
  const int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
  const float fx = x - static_cast<float>(x0), fy = y - static_cast<float>(y0);
  auto at = [&](int i, int j) {
    if (wrap) {
      i = ((i % b.width) + b.width) % b.width;
      j = ((j % b.height) + b.height) % b.height;
    } else {
      i = std::clamp(i, 0, b.width - 1);
      j = std::clamp(j, 0, b.height - 1);
    }
    return Channel(b.at(i, j), shift);
  };
  const float top = at(x0, y0) + (at(x0 + 1, y0) - at(x0, y0)) * fx;
  const float bottom = at(x0, y0 + 1) + (at(x0 + 1, y0 + 1) - at(x0, y0 + 1)) * fx;
  return top + (bottom - top) * fy;
}

// The texel of `copy` nearest (s, t) in [0, 1).
std::uint32_t Nearest(const Bitmap& copy, float s, float t) {
  const int x = std::min(static_cast<int>(s * static_cast<float>(copy.width)), copy.width - 1);
  const int y = std::min(static_cast<int>(t * static_cast<float>(copy.height)), copy.height - 1);
  return copy.at(x, y);
}

Bitmap Picture(tb::Texture::Kind kind, int size, float cells) {
  tb::Texture t;
  t.kind = kind;
  t.size = {size, size};
  t.color = {0.99f, 0.86f, 0.93f, 1.0f};
  t.color2 = {1.0f, 0.94f, 0.97f, 1.0f};
  t.cells = cells;
  return DrawTexture(t);
}

TEST(NearestCopy, StepsCountTheLargestChangeBetweenNeighboursTheSeamIncluded) {
  Bitmap flat(8, 4);
  std::fill(flat.pixels.begin(), flat.pixels.end(), 0xff808080u);
  EXPECT_EQ(StepsOf(flat).across, 0);
  EXPECT_EQ(StepsOf(flat).down, 0);

  // A ramp across, 10 a texel in red, 0 to 70: 10 between neighbours, 70 where it wraps.
  Bitmap ramp(8, 2);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 8; ++x)
      ramp.at(x, y) = 0xff000000u | (static_cast<std::uint32_t>(x * 10) << 16);
  EXPECT_EQ(StepsOf(ramp).across, 70);
  EXPECT_EQ(StepsOf(ramp).down, 0);

  // Alpha counts as a channel like the others.
  Bitmap fade(1, 3);
  fade.pixels = {0xff000000u, 0xf0000000u, 0xff000000u};
  EXPECT_EQ(StepsOf(fade).down, 15);
  EXPECT_EQ(StepsOf(Bitmap()).across, 0);
}

TEST(NearestCopy, ScaleIsTheSmallestThatKeepsWithinTheError) {
  struct Case {
    int across, down, width, height, error;
    std::size_t most_texels;
    int most_side;
    int scale;
  };
  const Case cases[] = {
      {0, 0, 64, 64, 6, 0, 0, 1},               // flat: the picture itself, whatever its size
      {6, 6, 2048, 2048, 6, 0, 0, 1},           // within the error at half a texel
      {7, 6, 64, 64, 6, 1 << 20, 4096, 2},      // just beyond: a copy twice as large
      {20, 21, 128, 128, 6, 1 << 18, 4096, 4},  // soft dots: four times, a megabyte
      {20, 21, 256, 256, 6, 1 << 18, 4096, 0},  // the same, too large a copy
      {61, 0, 64, 64, 6, 1 << 18, 4096, 6},     // a repeating ramp's ends: six times
      {0, 61, 1, 682, 6, 1 << 18, 4096, 6},     // a thin ramp six times as long: 4092 fits
      {0, 61, 1, 683, 6, 1 << 18, 4096, 0},     // 4098 is longer than the driver's textures
      {50, 50, 16, 16, 6, 1 << 20, 4096, 0},    // beyond the largest scale: sampled as a mix
      {0, 0, 0, 16, 6, 1 << 20, 4096, 0},       // no picture
      {0, 0, 16, 16, 0, 1 << 20, 4096, 0},      // no error allowed
  };
  for (const Case& c : cases) {
    EXPECT_EQ(
        NearestScale({c.across, c.down}, c.width, c.height, c.error, {c.most_texels, c.most_side}),
        c.scale)
        << c.across << " " << c.down << " " << c.width << "x" << c.height;
  }
}

TEST(NearestCopy, TheCopysNearestTexelIsWithinTheErrorOfTheMix) {
  constexpr int kError = 6;
  struct Case {
    const char* name;
    Bitmap picture;
  };
  const Case cases[] = {
      {"soft dots", Picture(tb::Texture::Kind::Dots, 128, 6)},
      {"gradient", Picture(tb::Texture::Kind::Gradient, 32, 1)},
      {"noise", Picture(tb::Texture::Kind::Noise, 64, 4)},
  };
  std::mt19937 random(7);
  std::uniform_real_distribution<float> at(0.0f, 0.9999f);
  for (const Case& c : cases) {
    const int k = NearestScale(StepsOf(c.picture), c.picture.width, c.picture.height, kError,
                               {std::size_t{1} << 20, 4096});
    ASSERT_GT(k, 0) << c.name;
    for (const bool wrap : {true, false}) {
      const Bitmap copy = EnlargeForNearest(c.picture, k, wrap);
      ASSERT_EQ(copy.width, c.picture.width * k) << c.name;
      ASSERT_EQ(copy.height, c.picture.height * k) << c.name;
      float worst = 0;
      for (int i = 0; i < 20000; ++i) {
        const float s = at(random), t = at(random);
        const std::uint32_t near = Nearest(copy, s, t);
        for (int shift = 0; shift < 32; shift += 8) {
          worst =
              std::max(worst, std::fabs(Channel(near, shift) - Mix(c.picture, s, t, wrap, shift)));
        }
      }
      // (Half a step more for the copy's own rounding.)
      EXPECT_LE(worst, kError + 0.5f) << c.name << (wrap ? " wrapping" : " clamped") << " x" << k;
    }
  }
}

TEST(NearestCopy, ACopyOfScaleOneIsThePictureItself) {
  const Bitmap dots = Picture(tb::Texture::Kind::Dots, 16, 2);
  const Bitmap same = EnlargeForNearest(dots, 1, true);
  EXPECT_EQ(same.pixels, dots.pixels);
  // Premultiplied stays premultiplied: no channel above its alpha.
  Bitmap edge(2, 1);
  edge.pixels = {0x00000000u, 0xffffffffu};
  for (std::uint32_t c : EnlargeForNearest(edge, 4, false).pixels) {
    for (int shift = 0; shift < 24; shift += 8) EXPECT_LE((c >> shift) & 0xffu, c >> 24);
  }
}

}  // namespace
}  // namespace tb::frontend
