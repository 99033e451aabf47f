// The scene-drawing interface every renderer speaks: the painters (world, user interface, the
// ad presenter's overlay) describe a frame as cleared screens, quads and triangle lists, and
// a target turns them into pixels: the software raster into a Framebuffer (software_target.h),
// the GPU renderer through OpenGL ES 3.0 / WebGL 2 (gles_target.h).
//
// What a target must keep, so that every renderer shows the same picture:
//   - draw order is call order; quads and triangles blend over what is there, premultiplied
//     (src + dst * (1 - src alpha)), or add when the style says so;
//   - textures are sampled at pixel centres, bilinearly, clamped or repeated as the style
//     says; quad edges are hard (a pixel is in when its centre is);
//   - triangles are depth tested (smaller normalised z is nearer) and written as their style
//     says; colours and texture coordinates are perspective-correct.
#pragma once

#include <cstdint>
#include <glm/mat3x3.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>
#include <span>
#include <utility>

#include "frontend/render/framebuffer.h"

namespace tb {
struct Mesh;
}

namespace tb::frontend {

// Where a quad lands on screen: the texture's top-left corner and the screen vectors along
// which its u (left to right) and v (top to bottom) run. Pixels, origin top-left.
struct ScreenQuad {
  glm::vec2 origin{0.0f};
  glm::vec2 axis_u{1.0f, 0.0f};
  glm::vec2 axis_v{0.0f, 1.0f};
};

struct PixelRect {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // x1, y1 exclusive
  bool operator==(const PixelRect&) const = default;
};

struct QuadStyle {
  const Bitmap* texture = nullptr;       // null draws the tint as a plain colour
  glm::vec4 uv{0.0f, 0.0f, 1.0f, 1.0f};  // u0, v0, u1, v1 of the texture across the quad
  bool repeat = false;                   // wrap texture coordinates instead of clamping
  glm::vec4 tint{1.0f};                  // straight-alpha multiplier
  // The part of the quad drawn, in quad units (fill amounts): u0, v0, u1, v1.
  glm::vec4 coverage{0.0f, 0.0f, 1.0f, 1.0f};
  // Radial fill: the fraction of a full turn drawn, clockwise from `radial_origin`
  // (0 bottom, 1 right, 2 top, 3 left); negative draws the whole quad.
  float radial = -1.0f;
  int radial_origin = 0;
  // The clip rectangle; empty means the whole frame.
  PixelRect clip{};
};

struct ClipVertex {
  glm::vec4 position{0.0f};  // clip space
  glm::vec4 color{1.0f};     // premultiplied, 0 to 1
  glm::vec2 uv{0.0f};
};

struct TriangleStyle {
  const Bitmap* texture = nullptr;  // multiplied by the vertex colour; null for none
  glm::vec2 uv_offset{0.0f};        // added to texture coordinates (scrolling textures)
  bool depth_test = true;
  bool depth_write = true;
  bool cull_back = true;  // skip triangles whose outer side faces away from the camera
  bool repeat = true;     // wrap texture coordinates (tiles) or clamp them (sprites)
  bool additive = false;  // add the colour instead of blending over (glows, sparks)
};

// Names something drawn frame after frame (a mesh under one camera) so that a target may
// keep what it made of it; the default names nothing.
using DrawKey = std::pair<const void*, const void*>;

// A solid mesh for a target that keeps meshes on the GPU and lights them there, with the
// lighting the painter uses on the CPU (lighting.h).
struct MeshDraw {
  const Mesh* mesh = nullptr;
  glm::mat4 mvp{1.0f};
  glm::mat4 model{1.0f};
  glm::mat3 normal{1.0f};  // model to world for normals
  glm::vec3 eye{0.0f};     // world space
  glm::vec3 light{0.0f};   // unit vector towards the light, world space
  glm::vec4 color{1.0f};   // straight alpha
  bool lit = true;
  glm::vec2 uv_scale{1.0f};
  TriangleStyle style;  // texture, uv offset (rows from the top), depth and culling
  bool flip = false;    // mirrored: the winding turns
};

class DrawTarget {
 public:
  virtual ~DrawTarget() = default;

  // Size in pixels.
  virtual int width() const = 0;
  virtual int height() const = 0;
  // Pixels drawn for each of those across: a target drawing at another size than it is
  // painted in (the window at the size it shows the picture) draws with that much more or
  // less detail.
  virtual float pixel_scale() const { return 1.0f; }
  // Every pixel to an opaque colour (0xAARRGGBB, alpha ignored) and every depth to far.
  virtual void Clear(std::uint32_t argb) = 0;
  // Every depth to far (a camera drawn over another).
  virtual void ClearDepth() = 0;
  virtual void Quad(const ScreenQuad& quad, const QuadStyle& style) = 0;
  // Triangles of a vertex array, three indices each, in the order given (`flip` swaps the
  // last two of each: a mirrored object's winding); indices past the end are skipped.
  virtual void Triangles(std::span<const ClipVertex> vertices,
                         std::span<const std::uint32_t> indices, const TriangleStyle& style,
                         bool flip, DrawKey key) = 0;
  // Whether this target takes whole meshes (DrawMesh); the painter lights and projects them
  // itself for the others.
  virtual bool DrawsMeshes() const { return false; }
  virtual void DrawMesh(const MeshDraw&) {}
  // The frame is complete (what is kept for keys not drawn in it may be let go).
  virtual void EndFrame() {}
  // A picture a later frame will draw, sent now, between frames, where the target keeps
  // pictures of its own (the GPU's textures); the others have nothing to do. Answers whether
  // it sent anything (false for one sent before).
  virtual bool SendAhead(const Bitmap& /*picture*/, bool /*repeat*/) { return false; }
};

// The painters' verbs, the same on every target.
inline void DrawQuad(DrawTarget& target, const ScreenQuad& quad, const QuadStyle& style) {
  target.Quad(quad, style);
}
// A plain rectangle of `colour` (straight alpha), x, y, w and h in pixels.
inline void FillRect(DrawTarget& target, float x, float y, float w, float h,
                     const glm::vec4& colour) {
  ScreenQuad q;
  q.origin = {x, y};
  q.axis_u = {w, 0.0f};
  q.axis_v = {0.0f, h};
  QuadStyle style;
  style.tint = colour;
  DrawQuad(target, q, style);
}
inline void DrawTriangles(DrawTarget& target, std::span<const ClipVertex> vertices,
                          std::span<const std::uint32_t> indices, const TriangleStyle& style,
                          bool flip = false, DrawKey key = {}) {
  target.Triangles(vertices, indices, style, flip, key);
}
inline void DrawTriangle(DrawTarget& target, const ClipVertex& a, const ClipVertex& b,
                         const ClipVertex& c, const TriangleStyle& style) {
  const ClipVertex v[3] = {a, b, c};
  static constexpr std::uint32_t kIndices[3] = {0, 1, 2};
  target.Triangles(v, kIndices, style, false, {});
}

}  // namespace tb::frontend
