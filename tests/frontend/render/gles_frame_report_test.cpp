#include <gtest/gtest.h>

#include <functional>
#include <glm/gtc/matrix_transform.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "engine/mesh_shapes.h"
#include "frontend/render/gles_target.h"
#include "support/egl_context.h"

namespace tb::frontend {
namespace {

std::vector<std::string> LinesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

ScreenQuad RectAt(float x, float y, float w, float h) {
  return {{x, y}, {w, 0.0f}, {0.0f, h}};
}

// (Named with the GPU tests: its GL context, like theirs, is run without leak checks.)
// The list of a frame's draws says, for each in the order given, what it was, where it may
// land, how it blends and what it tests: what one needs to find a screen's costly layers.
TEST(GpuCompareFrameReport, ListsEachDrawWithItsRectangleAndBlending) {
  testing::EglContext egl;
  if (!egl.ok()) GTEST_SKIP() << "no offscreen OpenGL ES 3.0 context: " << egl.why();
  std::string err;
  auto gpu = GlesTarget::Create(200, 100, ShaderDialect::kEs300, &err);
  ASSERT_TRUE(gpu) << err;
  EXPECT_EQ(gpu->DescribeLastFrame(), "");  // nothing drawn yet

  gpu->Clear(0xff336699u);
  QuadStyle solid;
  solid.tint = {1.0f, 0.5f, 0.0f, 1.0f};
  gpu->Quad(RectAt(10, 20, 40, 30), solid);
  QuadStyle glass = solid;
  glass.tint.w = 0.5f;
  glass.clip = {0, 0, 100, 50};
  gpu->Quad(RectAt(60, 10, 20, 20), glass);
  TriangleStyle glow;
  glow.additive = true;
  glow.depth_test = glow.depth_write = glow.cull_back = false;
  const ClipVertex spark[3] = {{{-1, -1, 0, 1}, {0.2f, 0.2f, 0.2f, 0.2f}, {}},
                               {{0, -1, 0, 1}, {0.2f, 0.2f, 0.2f, 0.2f}, {}},
                               {{-1, 0, 0, 1}, {0.2f, 0.2f, 0.2f, 0.2f}, {}}};
  DrawTriangles(*gpu, spark, std::vector<std::uint32_t>{0, 1, 2}, glow);
  const Mesh box = MakeBox({1.0f, 1.0f, 1.0f});
  MeshDraw d;
  d.mesh = &box;
  d.mvp = glm::ortho(-4.0f, 4.0f, -2.0f, 2.0f, -5.0f, 5.0f);
  gpu->DrawMesh(d);
  gpu->EndFrame();

  const std::vector<std::string> lines = LinesOf(gpu->DescribeLastFrame());
  ASSERT_EQ(lines.size(), 6u) << gpu->DescribeLastFrame();
  EXPECT_EQ(lines[0], "clear #336699");
  // Bounds carry two pixels of slack for filtering and edge rules (and round outwards).
  EXPECT_EQ(lines[1].rfind("triangles 8,17-52,52 44x35 opaque depth -/- ", 0), 0u) << lines[1];
  EXPECT_NE(lines[1].find(", 2 triangles"), std::string::npos) << lines[1];
  EXPECT_EQ(lines[2].rfind("triangles 57,7-82,32 25x25 blended ", 0), 0u) << lines[2];
  EXPECT_NE(lines[2].find("kept-back"), std::string::npos) << lines[2];
  EXPECT_NE(lines[2].find(" clip 0,0-100,50"), std::string::npos) << lines[2];
  EXPECT_EQ(lines[3].rfind("triangles 0,48-102,100 102x52 added ", 0), 0u) << lines[3];
  EXPECT_NE(lines[3].find(", 1 triangles"), std::string::npos) << lines[3];
  // A unit box, 25 pixels to the unit, in the middle.
  EXPECT_EQ(lines[4].rfind("mesh 85,35-115,65 30x30 opaque depth test/write culled ", 0), 0u)
      << lines[4];
  EXPECT_NE(lines[4].find(", 12 triangles"), std::string::npos) << lines[4];
  // The whole frame drawn again: the clear, a screen, and the draws' bounds on top.
  EXPECT_EQ(lines[5].rfind("layers 1.", 0), 0u) << lines[5];
  EXPECT_NE(lines[5].find(", 0 clear(s) left to a backdrop"), std::string::npos) << lines[5];

  // A frame that draws again only in part still lists all it drew.
  gpu->Clear(0xff336699u);
  gpu->Quad(RectAt(10, 20, 40, 30), solid);
  gpu->EndFrame();
  EXPECT_EQ(LinesOf(gpu->DescribeLastFrame()).size(), 3u);
}

// An opaque backdrop over the whole frame, a quad or a flat mesh, right after the clear (or
// after other opaque draws) is drawn without the clear's colour fill under it: the picture
// is the same, a screen of pixels fewer. Anything that lets the clear show keeps it.
TEST(GpuCompareFrameReport, AnOpaqueBackdropIsDrawnWithoutAClearUnderIt) {
  testing::EglContext egl;
  if (!egl.ok()) GTEST_SKIP() << "no offscreen OpenGL ES 3.0 context: " << egl.why();
  std::string err;
  auto gpu = GlesTarget::Create(200, 100, ShaderDialect::kEs300, &err);
  ASSERT_TRUE(gpu) << err;
  QuadStyle blue;
  blue.tint = {0.0f, 0.0f, 1.0f, 1.0f};
  QuadStyle glass = blue;
  glass.tint = {0.0f, 1.0f, 0.0f, 0.5f};
  const Mesh plane = MakePlane({1.0f, 1.0f}, 1);
  MeshDraw backdrop;
  backdrop.mesh = &plane;
  backdrop.color = {0.0f, 0.0f, 1.0f, 1.0f};
  backdrop.style.cull_back = false;
  backdrop.lit = false;
  backdrop.mvp = glm::scale(glm::mat4(1.0f), {2.2f, 2.2f, 0.5f});  // beyond every side
  const auto last_line = [&] { return LinesOf(gpu->DescribeLastFrame()).back(); };
  const auto all_blue = [&] {
    Framebuffer shown(200, 100);
    if (!gpu->ReadFrame(shown)) return false;
    for (std::uint32_t p : shown.pixels())
      if ((p & 0xffffffu) != 0x0000ffu) return false;
    return true;
  };
  struct Case {
    const char* what;
    std::function<void()> draw;
    int kept;
  };
  const Case cases[] = {
      {"a quad over all of it", [&] { gpu->Quad(RectAt(-3, -3, 206, 106), blue); }, 1},
      {"an opaque draw, then the quad",
       [&] {
         gpu->Quad(RectAt(10, 10, 20, 20), blue);
         gpu->Quad(RectAt(0, 0, 200, 100), blue);
       },
       1},
      {"a flat mesh over all of it", [&] { gpu->DrawMesh(backdrop); }, 1},
      {"something blended first",
       [&] {
         gpu->Quad(RectAt(10, 10, 20, 20), glass);
         gpu->Quad(RectAt(0, 0, 200, 100), blue);
       },
       0},
      {"a quad short of a corner", [&] { gpu->Quad(RectAt(1, 0, 199, 100), blue); }, 0},
      {"a quad turned",
       [&] {
         gpu->Quad({{100, -60}, {120, 120}, {-120, 120}}, blue);
       },
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    gpu->Clear(0xffff0000u);
    gpu->ClearDepth();
    c.draw();
    gpu->EndFrame();
    EXPECT_NE(last_line().find(", " + std::to_string(c.kept) + " clear(s) left"), std::string::npos)
        << last_line();
    if (c.kept == 1) {
      EXPECT_TRUE(all_blue());
    }
  }
}

}  // namespace
}  // namespace tb::frontend

namespace tb::frontend {
namespace {

// Two small changes at opposite corners are drawn again as two small rectangles, not the
// whole frame between them, and the frame shows what a frame drawn afresh shows.
TEST(GpuCompareFrameReport, ChangesFarApartAreDrawnAgainApart) {
  testing::EglContext egl;
  if (!egl.ok()) GTEST_SKIP() << "no offscreen OpenGL ES 3.0 context: " << egl.why();
  std::string err;
  auto kept = GlesTarget::Create(400, 300, ShaderDialect::kEs300, &err);
  auto fresh = GlesTarget::Create(400, 300, ShaderDialect::kEs300, &err);
  ASSERT_TRUE(kept && fresh) << err;
  QuadStyle back, dot;
  back.tint = {0.2f, 0.6f, 0.3f, 1.0f};
  dot.tint = {1.0f, 0.9f, 0.1f, 0.8f};
  const auto draw = [&](GlesTarget& t, float shift) {
    t.Clear(0xff000000u);
    t.Quad(RectAt(0, 0, 400, 300), back);
    t.Quad(RectAt(10 + shift, 10, 20, 20), dot);
    t.Quad(RectAt(360 - shift, 260, 20, 20), dot);
    t.EndFrame();
  };
  for (std::uint64_t frame = 0; frame < GlesTarget::kFirstFrames + 1; ++frame) draw(*kept, 0);
  draw(*kept, 6);
  EXPECT_EQ(kept->damage_rects().size(), 2u);
  EXPECT_LT(kept->redrawn_share(), 0.05);
  for (std::uint64_t frame = 0; frame < GlesTarget::kFirstFrames + 1; ++frame) draw(*fresh, 6);
  Framebuffer a(400, 300), b(400, 300);
  ASSERT_TRUE(kept->ReadFrame(a));
  ASSERT_TRUE(fresh->ReadFrame(b));
  EXPECT_EQ(a.pixels(), b.pixels());
}

}  // namespace
}  // namespace tb::frontend
