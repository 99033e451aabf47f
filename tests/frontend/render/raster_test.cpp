// The software rasteriser's rules that pictures depend on: blending, fills, depth, culling
// and shared edges.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <glm/common.hpp>
#include <glm/geometric.hpp>
#include <glm/vec2.hpp>
#include <random>
#include <string>
#include <vector>

#include "frontend/render/blend.h"
#include "frontend/render/quad_raster.h"
#include "frontend/render/triangle_raster.h"

namespace tb::frontend {
namespace {

std::uint32_t Px(const Framebuffer& f, int x, int y) {
  return f.row(y)[x];
}

TEST(Blend, OverMixesByAlphaAndKeepsOpaque) {
  EXPECT_EQ(BlendOver(0xff000000u, 0xffffffffu), 0xffffffffu);
  EXPECT_EQ(BlendOver(0xff123456u, 0u), 0xff123456u);
  // Half-transparent white over black: mid grey.
  const std::uint32_t g = BlendOver(0xff000000u, 0x80808080u);
  EXPECT_EQ(g >> 24, 0xffu);
  EXPECT_NEAR(static_cast<int>((g >> 16) & 0xff), 128, 1);
}

TEST(QuadRaster, PlainQuadCoversItsPixelsOnly) {
  Framebuffer f(8, 8);
  f.Clear(0xff000000u);
  QuadStyle s;
  s.tint = {1, 0, 0, 1};
  DrawQuad(f, {{2, 2}, {4, 0}, {0, 3}}, s);
  int red = 0;
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) red += Px(f, x, y) == 0xffff0000u;
  }
  EXPECT_EQ(red, 12);
  EXPECT_EQ(Px(f, 2, 2), 0xffff0000u);
  EXPECT_EQ(Px(f, 5, 4), 0xffff0000u);
  EXPECT_EQ(Px(f, 6, 2), 0xff000000u);
}

TEST(QuadRaster, FillAmountsCutTheQuad) {
  struct Case {
    const char* name;
    glm::vec4 coverage;
    float radial;
    int expected;  // pixels of a 10 x 10 quad
  };
  const Case cases[] = {
      {"horizontal half", {0, 0, 0.5f, 1}, -1, 50},
      {"vertical from the bottom, 30%", {0, 0.7f, 1, 1}, -1, 30},
      {"radial quarter", {0, 0, 1, 1}, 0.25f, 25},
      {"radial full", {0, 0, 1, 1}, 1.0f, 100},
      {"radial none", {0, 0, 1, 1}, 0.0f, 0},
  };
  for (const Case& c : cases) {
    Framebuffer f(10, 10);
    f.Clear(0xff000000u);
    QuadStyle s;
    s.coverage = c.coverage;
    s.radial = c.radial;
    DrawQuad(f, {{0, 0}, {10, 0}, {0, 10}}, s);
    int lit = 0;
    for (auto p : f.pixels()) lit += p == 0xffffffffu;
    EXPECT_NEAR(lit, c.expected, 2) << c.name;
  }
}

ClipVertex V(float x, float y, float z, glm::vec4 color) {
  return {{x, y, z, 1.0f}, color, {}};
}

// Axis-aligned quads take a faster path; it must give the same pixels as the general one,
// which a skew too small to see still takes.
TEST(QuadRaster, AxisAlignedPathMatchesTheGeneralOne) {
  Bitmap tex(4, 4);
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 4; ++x) tex.at(x, y) = ((x + y) % 2) ? 0xffff8040u : 0x80402010u;
  }
  struct Case {
    const char* name;
    glm::vec2 origin, size;
    bool textured;
    glm::vec4 tint, coverage;
  };
  const Case cases[] = {
      {"plain opaque", {3.0f, 2.0f}, {20.0f, 11.0f}, false, {0, 1, 0, 1}, {0, 0, 1, 1}},
      {"plain see-through", {3.5f, 2.25f}, {20.0f, 11.0f}, false, {0, 1, 0, 0.5f}, {0, 0, 1, 1}},
      {"texel for texel", {4.0f, 4.0f}, {4.0f, 4.0f}, true, {1, 1, 1, 1}, {0, 0, 1, 1}},
      {"stretched, tinted", {1.3f, 2.7f}, {25.0f, 17.0f}, true, {1, 0.5f, 1, 0.8f}, {0, 0, 1, 1}},
      {"filled halfway", {2.0f, 2.0f}, {24.0f, 12.0f}, true, {1, 1, 1, 1}, {0, 0.5f, 0.5f, 1}},
  };
  for (const Case& c : cases) {
    QuadStyle s;
    s.texture = c.textured ? &tex : nullptr;
    s.tint = c.tint;
    s.coverage = c.coverage;
    Framebuffer fast(32, 24), general(32, 24);
    fast.Clear(0xff000000u);
    general.Clear(0xff000000u);
    DrawQuad(fast, {c.origin, {c.size.x, 0.0f}, {0.0f, c.size.y}}, s);
    DrawQuad(general, {c.origin, {c.size.x, 2e-4f}, {0.0f, c.size.y}}, s);
    int differing = 0;
    for (int y = 0; y < 24; ++y) {
      for (int x = 0; x < 32; ++x) {
        const std::uint32_t a = Px(fast, x, y), b = Px(general, x, y);
        for (int shift = 0; shift < 32; shift += 8) {
          const int d =
              static_cast<int>((a >> shift) & 0xff) - static_cast<int>((b >> shift) & 0xff);
          if (d > 2 || d < -2) {
            ++differing;
            break;
          }
        }
      }
    }
    EXPECT_EQ(differing, 0) << c.name;
  }
}

TEST(TriangleRaster, NearerTriangleWinsWhicheverComesFirst) {
  for (bool near_first : {true, false}) {
    Framebuffer f(16, 16);
    f.Clear(0xff000000u);
    TriangleStyle s;
    s.cull_back = false;
    const glm::vec4 red{1, 0, 0, 1}, blue{0, 0, 1, 1};
    auto near = [&] {
      DrawTriangle(f, V(-1, -1, 0.1f, red), V(-1, 3, 0.1f, red), V(3, -1, 0.1f, red), s);
    };
    auto far = [&] {
      DrawTriangle(f, V(-1, -1, 0.5f, blue), V(-1, 3, 0.5f, blue), V(3, -1, 0.5f, blue), s);
    };
    if (near_first) {
      near();
      far();
    } else {
      far();
      near();
    }
    EXPECT_EQ(Px(f, 8, 8), 0xffff0000u) << near_first;
  }
}

TEST(TriangleRaster, SharedEdgeIsDrawnOnceAndBackFacesAreCulled) {
  Framebuffer f(16, 16);
  f.Clear(0xff000000u);
  TriangleStyle s;
  s.depth_test = false;
  s.cull_back = false;
  const glm::vec4 half{0.5f, 0.5f, 0.5f, 0.5f};  // premultiplied half white
  // Two halves of a square: a pixel on the diagonal must be blended once only.
  DrawTriangle(f, V(-1, -1, 0, half), V(1, 1, 0, half), V(1, -1, 0, half), s);
  DrawTriangle(f, V(-1, -1, 0, half), V(-1, 1, 0, half), V(1, 1, 0, half), s);
  for (int i = 0; i < 16; ++i) {
    EXPECT_NEAR(static_cast<int>(Px(f, i, 15 - i) & 0xff), 128, 1) << i;
  }
  // Culling keeps exactly one of the two windings of the same triangle.
  Framebuffer g(16, 16);
  s.cull_back = true;
  const glm::vec4 white{1, 1, 1, 1};
  const int a = DrawTriangle(g, V(-1, -1, 0, white), V(-1, 1, 0, white), V(1, 1, 0, white), s);
  const int b = DrawTriangle(g, V(-1, -1, 0, white), V(1, 1, 0, white), V(-1, 1, 0, white), s);
  EXPECT_TRUE((a == 0) != (b == 0)) << a << " " << b;
}

// Meshes share edges between triangles: a pixel on a shared edge belongs to exactly one of
// them, wherever the edge falls (through pixel centres, far from the origin, at any slope),
// or the background shows through as a crack. Outlines are given in pixels of a frame of the
// game's size, so that clip space does not map them exactly.
TEST(TriangleRaster, TriangulatedPolygonsHaveNoCracksOrDoubleCovers) {
  struct Polygon {
    std::string name;
    std::vector<glm::dvec2> corners;  // pixels, convex, in order
    bool fan_centre;                  // fan around the centre; else from the first corner
  };
  std::vector<Polygon> cases;
  auto regular = [](std::string name, glm::dvec2 c, double r, int n, double turn, bool centre) {
    Polygon p{std::move(name), {}, centre};
    for (int i = 0; i < n; ++i) {
      const double a = turn + 2 * 3.14159265358979 * i / n;
      p.corners.push_back(c + r * glm::dvec2(std::cos(a), std::sin(a)));
    }
    return p;
  };
  cases.push_back(regular("octagon fanned from its centre", {413.37, 777.91}, 57.3, 8, 0.3, true));
  cases.push_back(regular("bubble rim fanned from a corner", {100.25, 200.75}, 20.0, 24, 0, false));
  cases.push_back(regular("wide polygon across the frame", {360, 640}, 350, 7, 1.1, true));
  // Squares on pixel centres, split along a diagonal that runs through pixel centres: the
  // front face of every tile of a board.
  std::mt19937 random(7);
  for (int i = 0; i < 40; ++i) {
    const double x = std::uniform_int_distribution<int>(0, 650)(random) + 0.5;
    const double y = std::uniform_int_distribution<int>(0, 1200)(random) + 0.5;
    const double size = std::uniform_int_distribution<int>(2, 60)(random);
    const double jitter = std::uniform_real_distribution<double>(-1e-4, 1e-4)(random);
    Polygon p{"square " + std::to_string(i), {}, false};
    p.corners = {{x, y}, {x + size, y + jitter}, {x + size, y + size}, {x + jitter, y + size}};
    if (i % 2) std::rotate(p.corners.begin(), p.corners.begin() + 1, p.corners.end());
    cases.push_back(p);
  }

  constexpr int kW = 720, kH = 1280;
  const glm::vec4 one{1.0f / 255.0f, 0.0f, 0.0f, 1.0f};  // adds 1 to red where drawn
  TriangleStyle s;
  s.cull_back = false;
  s.depth_test = false;
  s.additive = true;
  auto clip = [&](glm::dvec2 p) {
    return V(static_cast<float>(p.x / kW * 2 - 1), static_cast<float>(1 - p.y / kH * 2), 0, one);
  };
  Framebuffer f(kW, kH);
  for (const Polygon& c : cases) {
    f.Clear(0xff000000u);
    const std::size_t n = c.corners.size();
    glm::dvec2 centre(0.0), lo(1e9), hi(-1e9);
    for (const glm::dvec2& p : c.corners) {
      centre += p / static_cast<double>(n);
      lo = glm::min(lo, p);
      hi = glm::max(hi, p);
    }
    int written = 0;
    for (std::size_t i = 0; i < n; ++i) {
      const std::size_t j = (i + 1) % n;
      if (c.fan_centre) {
        written += DrawTriangle(f, clip(centre), clip(c.corners[i]), clip(c.corners[j]), s);
      } else if (i >= 1 && j != 0) {
        written += DrawTriangle(f, clip(c.corners[0]), clip(c.corners[i]), clip(c.corners[j]), s);
      }
    }
    int cracks = 0, doubles = 0, seen = 0;
    const int x0 = std::max(0, static_cast<int>(lo.x) - 2),
              x1 = std::min(kW, static_cast<int>(hi.x) + 3);
    const int y0 = std::max(0, static_cast<int>(lo.y) - 2),
              y1 = std::min(kH, static_cast<int>(hi.y) + 3);
    for (int y = y0; y < y1; ++y) {
      for (int x = x0; x < x1; ++x) {
        const int covers = static_cast<int>((Px(f, x, y) >> 16) & 0xff);
        seen += covers;
        if (covers > 1) ++doubles;
        // Clearly inside the outline (by a hundredth of a pixel): must be drawn.
        bool inside = true;
        for (std::size_t i = 0; i < n && inside; ++i) {
          const glm::dvec2 e = c.corners[(i + 1) % n] - c.corners[i];
          const double side = e.x * (y + 0.5 - c.corners[i].y) - e.y * (x + 0.5 - c.corners[i].x);
          const double centre_side =
              e.x * (centre.y - c.corners[i].y) - e.y * (centre.x - c.corners[i].x);
          inside = std::fabs(side) > 1e-2 * glm::length(e) && side * centre_side > 0;
        }
        if (inside && covers == 0) ++cracks;
      }
    }
    EXPECT_EQ(seen, written) << c.name << ": drawn outside its outline";
    EXPECT_EQ(cracks, 0) << c.name;
    EXPECT_EQ(doubles, 0) << c.name;
  }
}

TEST(TriangleRaster, TrianglesBehindTheNearPlaneAreClippedAway) {
  Framebuffer f(8, 8);
  TriangleStyle s;
  s.cull_back = false;
  const glm::vec4 white{1, 1, 1, 1};
  // z < -w everywhere: wholly in front of the near plane towards the eye.
  EXPECT_EQ(DrawTriangle(f, V(-1, -1, -2, white), V(-1, 1, -2, white), V(1, 1, -2, white), s), 0);
}

}  // namespace
}  // namespace tb::frontend
