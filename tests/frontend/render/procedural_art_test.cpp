// Flat sprites (rectangles and gradients) are made a row at a time: every texel still gets
// the colour of its own place, a top-to-bottom gradient changing down and not across, a
// left-to-right one across and not down. The art cache keeps them one texel thick along the
// way they do not change, and drawn stretched they give the very pixels of the full picture.
// Pictures are premultiplied texel for texel as PackPremultiplied does it, and a picture's
// sprite made by the cache (from its one copy of the picture) is the sprite DrawSprite makes.
#include "frontend/render/procedural_art.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "frontend/render/quad_raster.h"

namespace tb::frontend {
namespace {

struct FlatCase {
  const char* name;
  Sprite::Shape shape;
  bool vertical;
  bool varies_down, varies_across;
};

constexpr FlatCase kFlatCases[] = {
    {"rect", Sprite::Shape::Rect, true, false, false},
    {"top to bottom", Sprite::Shape::Gradient, true, true, false},
    {"left to right", Sprite::Shape::Gradient, false, false, true},
};

Sprite FlatSprite(const FlatCase& c, glm::vec4 color, glm::vec4 color2) {
  Sprite s;
  s.name = c.name;
  s.shape = c.shape;
  s.vertical = c.vertical;
  s.color = color;
  s.color2 = color2;
  return s;
}

TEST(ProceduralArt, FlatSpritesVaryOnlyAlongTheirDirection) {
  for (const FlatCase& c : kFlatCases) {
    SCOPED_TRACE(c.name);
    const Sprite s = FlatSprite(c, {1.0f, 0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 1.0f, 0.5f});
    const int w = 37, h = 23;
    const Bitmap b = DrawSprite(s, w, h, nullptr);
    ASSERT_EQ(b.width, w);
    ASSERT_EQ(b.height, h);
    EXPECT_EQ(b.at(0, 0), PackPremultiplied(s.color + (s.color2 - s.color) *
                                                          (c.shape == Sprite::Shape::Rect
                                                               ? 0.0f
                                                               : 0.5f / (c.vertical ? h : w))));
    EXPECT_EQ(b.at(w - 1, 0) != b.at(0, 0), c.varies_across);
    EXPECT_EQ(b.at(0, h - 1) != b.at(0, 0), c.varies_down);
    // Each texel equals the one its direction says it must repeat.
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const int rx = c.varies_across ? x : 0, ry = c.varies_down ? y : 0;
        ASSERT_EQ(b.at(x, y), b.at(rx, ry)) << x << ", " << y;
      }
    }
    if (c.varies_down) {
      EXPECT_EQ(b.at(5, h - 1),
                PackPremultiplied(s.color + (s.color2 - s.color) * ((h - 0.5f) / h)));
    }
    if (c.varies_across) {
      EXPECT_EQ(b.at(w - 1, 5),
                PackPremultiplied(s.color + (s.color2 - s.color) * ((w - 0.5f) / w)));
    }
  }
}

TEST(ProceduralArt, ThinFlatPicturesDrawTheSamePixelsAsFullOnes) {
  for (const FlatCase& c : kFlatCases) {
    SCOPED_TRACE(c.name);
    const Sprite s = FlatSprite(c, {1.0f, 0.6f, 0.7f, 1.0f}, {0.6f, 0.5f, 1.0f, 0.8f});
    const int w = 180, h = 320;
    ArtCache cache;
    const Bitmap& thin = cache.SpriteBitmap(s, w, h, nullptr);
    EXPECT_EQ(thin.width, c.varies_across ? w : 1);
    EXPECT_EQ(thin.height, c.varies_down ? h : 1);
    Bitmap full = DrawSprite(s, w, h, nullptr);
    full.serial = NewSerial();
    Framebuffer a(w + 20, h + 20), b(w + 20, h + 20);
    a.Clear(0xff203040u);
    b.Clear(0xff203040u);
    QuadStyle style;
    ScreenQuad quad;
    quad.origin = {10.0f, 10.0f};
    quad.axis_u = {static_cast<float>(w), 0.0f};
    quad.axis_v = {0.0f, static_cast<float>(h)};
    style.texture = &thin;
    DrawQuad(a, quad, style);
    style.texture = &full;
    DrawQuad(b, quad, style);
    EXPECT_EQ(a.pixels(), b.pixels());
  }
}

// A 4 x 2 picture of every kind of texel: opaque, half and barely there, and clear (its
// colour gone), with channels at both ends and between.
tb::Texture SmallPicture() {
  tb::Texture t;
  t.name = "small";
  t.kind = tb::Texture::Kind::Pixels;
  t.size = {4, 2};
  t.pixels = std::make_shared<const std::vector<std::uint8_t>>(std::vector<std::uint8_t>{
      255, 0, 128, 255, 10,  200, 77, 128, 255, 255, 255, 1,  9,   8,   7,   0,  //
      0,   0, 0,   255, 254, 1,   2,  254, 33,  66,  99,  64, 128, 128, 128, 127});
  return t;
}

TEST(ProceduralArt, PicturesArePremultipliedTexelForTexel) {
  const tb::Texture t = SmallPicture();
  const Bitmap b = DrawTexture(t);
  ASSERT_EQ(b.width, 4);
  ASSERT_EQ(b.height, 2);
  for (int i = 0; i < 8; ++i) {
    const std::uint8_t* p = t.pixels->data() + 4 * i;
    EXPECT_EQ(b.pixels[static_cast<std::size_t>(i)],
              PackPremultiplied(glm::vec4(p[0], p[1], p[2], p[3]) / 255.0f))
        << "texel " << i;
  }
}

// Every texel of a round shape, in each quarter and on the middle row and column of odd
// sizes, is covered by its centre's distance from the edge (exact distances here: circles,
// not ellipses).
TEST(ProceduralArt, RoundShapesCoverEachTexelByItsDistanceFromTheEdge) {
  struct RoundCase {
    Sprite::Shape shape;
    int w, h;
    float radius, thickness;
  };
  constexpr RoundCase kCases[] = {
      {Sprite::Shape::Circle, 31, 31, 0, 0},       {Sprite::Shape::Circle, 32, 32, 0, 0},
      {Sprite::Shape::Circle, 1, 1, 0, 0},         {Sprite::Shape::Ring, 40, 40, 0, 6},
      {Sprite::Shape::Ring, 41, 41, 0, 3},         {Sprite::Shape::RoundedRect, 50, 30, 8, 0},
      {Sprite::Shape::RoundedRect, 37, 23, 5, 0},  {Sprite::Shape::RoundedRect, 9, 64, 100, 0},
      {Sprite::Shape::RoundedRect, 2, 3, 0.5f, 0},
  };
  for (const RoundCase& c : kCases) {
    SCOPED_TRACE(std::to_string(static_cast<int>(c.shape)) + ": " + std::to_string(c.w) + " x " +
                 std::to_string(c.h));
    Sprite s;
    s.shape = c.shape;
    s.radius = c.radius;
    s.thickness = c.thickness;
    s.color = {1.0f, 1.0f, 1.0f, 1.0f};
    const Bitmap b = DrawSprite(s, c.w, c.h, nullptr);
    ASSERT_EQ(b.width, c.w);
    ASSERT_EQ(b.height, c.h);
    const double hx = c.w / 2.0, hy = c.h / 2.0;
    for (int y = 0; y < c.h; ++y) {
      for (int x = 0; x < c.w; ++x) {
        const double px = x + 0.5 - hx, py = y + 0.5 - hy;
        double d = std::hypot(px, py) - hx;
        if (c.shape == Sprite::Shape::Ring) {
          const double t = std::max(1.0f, c.thickness);
          d = std::abs(d + t / 2) - t / 2;
        } else if (c.shape == Sprite::Shape::RoundedRect) {
          const double r = std::min({static_cast<double>(c.radius), hx, hy});
          const double qx = std::abs(px) - (hx - r), qy = std::abs(py) - (hy - r);
          d = std::hypot(std::max(qx, 0.0), std::max(qy, 0.0)) + std::min(std::max(qx, qy), 0.0) -
              r;
        }
        const double want = 255.0 * std::clamp(0.5 - d, 0.0, 1.0);
        const double alpha = b.at(x, y) >> 24;
        ASSERT_NEAR(alpha, want, 1.0) << x << ", " << y;
      }
    }
  }
}

// Stars, sharp and blunt, against every edge of the outline for every texel (the sprite
// itself looks only at the edges near each row).
TEST(ProceduralArt, StarsCoverEachTexelByItsDistanceFromTheNearestEdge) {
  struct StarCase {
    int w, h, points;
    float inner;
  };
  constexpr StarCase kCases[] = {{90, 90, 5, 0.4f}, {71, 40, 3, 0.05f}, {33, 64, 8, 1.0f}};
  for (const StarCase& c : kCases) {
    SCOPED_TRACE(std::to_string(c.points) + " points, " + std::to_string(c.w) + " x " +
                 std::to_string(c.h));
    Sprite s;
    s.shape = Sprite::Shape::Star;
    s.points = c.points;
    s.inner = c.inner;
    s.color = {1.0f, 1.0f, 1.0f, 1.0f};
    const Bitmap b = DrawSprite(s, c.w, c.h, nullptr);
    const double hx = c.w / 2.0, hy = c.h / 2.0, pi = std::acos(-1.0);
    std::vector<std::pair<double, double>> outline;
    for (int i = 0; i < c.points * 2; ++i) {
      const double a = pi * i / c.points - pi / 2, r = i % 2 == 0 ? 1.0 : c.inner;
      outline.emplace_back(std::cos(a) * r * hx, std::sin(a) * r * hy);
    }
    for (int y = 0; y < c.h; ++y) {
      for (int x = 0; x < c.w; ++x) {
        const double px = x + 0.5 - hx, py = y + 0.5 - hy;
        double nearest = 1e9;
        bool inside = false;
        for (std::size_t i = 0, j = outline.size() - 1; i < outline.size(); j = i++) {
          const auto [ax, ay] = outline[i];
          const auto [bx, by] = outline[j];
          const double ex = bx - ax, ey = by - ay;
          const double t =
              std::clamp(((px - ax) * ex + (py - ay) * ey) / (ex * ex + ey * ey), 0.0, 1.0);
          nearest = std::min(nearest, std::hypot(px - ax - t * ex, py - ay - t * ey));
          if ((ay > py) != (by > py) && px < ax + (py - ay) * ex / ey) inside = !inside;
        }
        const double want = 255.0 * std::clamp(0.5 - (inside ? -nearest : nearest), 0.0, 1.0);
        ASSERT_NEAR(static_cast<double>(b.at(x, y) >> 24), want, 1.0) << x << ", " << y;
      }
    }
  }
}

TEST(ProceduralArt, APicturesSpriteFromTheCacheIsTheOneDrawSpriteMakes) {
  const tb::Texture t = SmallPicture();
  Sprite s;
  s.name = "small-picture";
  s.shape = Sprite::Shape::Texture;
  s.texture = t.name;
  ArtCache cache;
  for (const auto& [w, h] :
       {std::pair{4, 2}, std::pair{1, 1}, std::pair{37, 11}, std::pair{3, 90}}) {
    SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h));
    const Bitmap& cached = cache.SpriteBitmap(s, w, h, &t);
    const Bitmap drawn = DrawSprite(s, w, h, &t);
    ASSERT_EQ(cached.width, drawn.width);
    ASSERT_EQ(cached.height, drawn.height);
    EXPECT_EQ(cached.pixels, drawn.pixels);
  }
}

}  // namespace
}  // namespace tb::frontend
