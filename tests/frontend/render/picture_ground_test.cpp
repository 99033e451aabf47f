// A picture's plain ground and the rectangles of its marks, and where the marks show on a
// screen rectangle the picture is stretched over: no pixel left to the ground whose sample
// (nearest or mixed) would read a mark, and none drawn twice.
#include "frontend/render/picture_ground.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/assets.h"
#include "frontend/render/nearest_copy.h"
#include "frontend/render/procedural_art.h"

namespace tb::frontend {
namespace {

Bitmap Picture(tb::Texture::Kind kind, int size, float cells, glm::vec4 color2) {
  tb::Texture t;
  t.kind = kind;
  t.size = {size, size};
  t.color = {0.99f, 0.86f, 0.93f, 1.0f};
  t.color2 = color2;
  t.cells = cells;
  return DrawTexture(t);
}

bool InMark(const PictureGround& g, int x, int y) {
  for (const TexelRect& m : g.marks) {
    if (x >= m.x0 && x < m.x1 && y >= m.y0 && y < m.y1) return true;
  }
  return false;
}

TEST(PictureGround, MarksHoldEveryOtherTexelAndItsNeighbours) {
  const glm::vec4 pale{1.0f, 0.94f, 0.97f, 1.0f};
  // A mark on the corner of a small picture: its neighbours are round the far edges when the
  // picture repeats.
  Bitmap corner(8, 8);
  std::fill(corner.pixels.begin(), corner.pixels.end(), 0xff102030u);
  corner.at(0, 0) = 0xffffffffu;
  struct Case {
    std::string name;
    Bitmap picture;
    bool wrap;
    int gx, gy;  // a texel of the ground
  };
  const Case cases[] = {
      {"soft dots, repeated", Picture(tb::Texture::Kind::Dots, 128, 6, pale), true, 0, 0},
      {"soft dots enlarged for nearest sampling",
       EnlargeForNearest(Picture(tb::Texture::Kind::Dots, 128, 6, pale), 4, true), true, 0, 0},
      {"a corner mark, repeated", corner, true, 4, 4},
      {"a corner mark, clamped", corner, false, 4, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bitmap& b = c.picture;
    const auto g = FindGround(b, c.wrap, 0.6);
    ASSERT_TRUE(g.has_value());
    EXPECT_EQ(g->texel, b.at(c.gx, c.gy));
    EXPECT_GT(g->share, 0.0);
    EXPECT_LT(g->share, 0.6);
    for (int y = 0; y < b.height; ++y) {
      for (int x = 0; x < b.width; ++x) {
        if (b.at(x, y) == g->texel) continue;
        for (int dy = -1; dy <= 1; ++dy) {
          for (int dx = -1; dx <= 1; ++dx) {
            int nx = x + dx, ny = y + dy;
            if (c.wrap) {
              nx = (nx + b.width) % b.width;
              ny = (ny + b.height) % b.height;
            } else if (nx < 0 || ny < 0 || nx >= b.width || ny >= b.height) {
              continue;
            }
            ASSERT_TRUE(InMark(*g, nx, ny)) << nx << "," << ny << " next to " << x << "," << y;
          }
        }
      }
    }
  }
  // One mark on a clamped picture stays one small rectangle.
  const auto clamped = FindGround(corner, false, 0.6);
  ASSERT_TRUE(clamped);
  EXPECT_EQ(clamped->marks, (std::vector<TexelRect>{{0, 0, 2, 2}}));
}

TEST(PictureGround, PlainMixedAndBusyPicturesHaveNoMarksOrNoGround) {
  const glm::vec4 dark{0.1f, 0.2f, 0.4f, 1.0f};
  Bitmap plain(16, 16);
  std::fill(plain.pixels.begin(), plain.pixels.end(), 0xff336699u);
  const auto g = FindGround(plain, true, 0.6);
  ASSERT_TRUE(g);
  EXPECT_EQ(g->texel, 0xff336699u);
  EXPECT_TRUE(g->marks.empty());
  // No colour holds half: a checkerboard, a ramp. Marks over most of it: dots packed close.
  EXPECT_FALSE(FindGround(Picture(tb::Texture::Kind::Checker, 16, 4, dark), true, 0.6));
  EXPECT_FALSE(FindGround(Picture(tb::Texture::Kind::Gradient, 64, 1, dark), true, 0.6));
  EXPECT_FALSE(FindGround(Picture(tb::Texture::Kind::Dots, 64, 16, dark), true, 0.6));
  EXPECT_FALSE(FindGround(Bitmap{}, true, 0.6));
}

// The marks a pixel centre falls in, counted with the rasteriser's rule: a rectangle holds
// the centres on its top and left edges, not those on its bottom and right ones.
int MarksAt(const std::vector<MarkRect>& marks, float x, float y) {
  int n = 0;
  for (const MarkRect& r : marks) n += x >= r.x0 && x < r.x1 && y >= r.y0 && y < r.y1;
  return n;
}

TEST(PictureGround, LaidOutMarksHoldEveryPixelThatWouldReadAMark) {
  const Bitmap dots = Picture(tb::Texture::Kind::Dots, 64, 3, {1.0f, 0.94f, 0.97f, 1.0f});
  const auto g = FindGround(dots, true, 0.6);
  ASSERT_TRUE(g);
  struct Case {
    const char* name;
    bool wrap;
    double ax, bx, ay, by;  // x = ax + bx * s, y = ay + by * t
    float x0, y0, x1, y1;
  };
  const Case cases[] = {
      {"stretched over the frame, scrolled by part of a texel", true, -3.7, 2.81, 11.3, 4.93, 0, 0,
       180, 320},
      {"repeated, smaller than a texel a pixel", true, 5.0, 0.73, -2.0, 0.61, 0, 0, 180, 320},
      {"mirrored both ways", true, 170.0, -1.9, 300.0, -2.3, 10, 20, 170, 300},
      {"once, inside the frame", false, 20.0, 2.0, 40.0, 3.0, 20, 40, 148, 232},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<MarkRect> marks;
    ASSERT_TRUE(LayOutMarks(*g, dots.width, dots.height, c.wrap, c.ax, c.bx, c.ay, c.by, c.x0, c.y0,
                            c.x1, c.y1, 1024, marks));
    EXPECT_FALSE(marks.empty());
    for (const MarkRect& r : marks) {
      EXPECT_NEAR(r.s0, (r.x0 - c.ax) / c.bx, 1e-3);
      EXPECT_NEAR(r.t1, (r.y1 - c.ay) / c.by, 1e-3);
    }
    int on_ground = 0;
    for (float y = c.y0 + 0.5f; y < c.y1; y += 1.0f) {
      for (float x = c.x0 + 0.5f; x < c.x1; x += 1.0f) {
        const int in = MarksAt(marks, x, y);
        ASSERT_LE(in, 1) << x << "," << y;  // (no pixel drawn twice)
        if (in == 1) continue;
        ++on_ground;
        // Its sample and the four texels a mix there reads are all of the ground.
        const double s = (x - c.ax) / c.bx, t = (y - c.ay) / c.by;
        for (const double ds : {-0.5, 0.0, 0.5}) {
          for (const double dt : {-0.5, 0.0, 0.5}) {
            int tx = static_cast<int>(std::floor(s + ds));
            int ty = static_cast<int>(std::floor(t + dt));
            if (c.wrap) {
              tx = (tx % dots.width + dots.width) % dots.width;
              ty = (ty % dots.height + dots.height) % dots.height;
            } else {
              tx = std::clamp(tx, 0, dots.width - 1);
              ty = std::clamp(ty, 0, dots.height - 1);
            }
            ASSERT_EQ(dots.at(tx, ty), g->texel) << x << "," << y;
          }
        }
      }
    }
    EXPECT_GT(on_ground, 0);
  }
}

TEST(PictureGround, LayoutsItCannotDrawWholeAreRefused) {
  const Bitmap dots = Picture(tb::Texture::Kind::Dots, 64, 3, {1.0f, 0.94f, 0.97f, 1.0f});
  const auto g = FindGround(dots, true, 0.6);
  ASSERT_TRUE(g);
  std::vector<MarkRect> marks;
  struct Case {
    const char* name;
    bool wrap;
    double bx;
    std::size_t most;
  };
  for (const Case& c :
       {Case{"a picture that does not repeat shown beyond its edge", false, 1.0, 1024},
        Case{"too many repeats", true, 0.01, 1024}, Case{"no map", true, 0.0, 1024}}) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(LayOutMarks(*g, dots.width, dots.height, c.wrap, 0, c.bx, 0, 1, 0, 0, 100, 50,
                             c.most, marks));
    EXPECT_TRUE(marks.empty());
  }
}

}  // namespace
}  // namespace tb::frontend
