// Draws 3D triangles with a depth buffer: meshes, world sprites and particles.
//
// Vertices arrive in clip space (after the camera's view and projection). Triangles are
// clipped against the near plane, then filled with perspective-correct colours and
// texture coordinates. Depth is the normalised device z (smaller is nearer), which is
// linear across the screen for perspective and orthographic cameras alike.
#pragma once

#include <cstdint>
#include <glm/vec2.hpp>
#include <glm/vec4.hpp>
#include <span>
#include <vector>

#include "frontend/render/draw_target.h"
#include "frontend/render/framebuffer.h"

namespace tb::frontend {

// What a mesh drew, as row spans of shaded colours: replaying it through the depth test and
// the blending gives exactly the pixels that drawing the same triangles again would, at a
// fraction of the cost (nothing is set up, clipped, walked or shaded again).
struct SpanRecord {
  struct Span {
    std::int32_t y, x0, n;  // pixels x0 .. x0 + n - 1 of row y
    float z_row, zdx;       // depth at pixel x: z_row + zdx * x
    std::uint32_t first;    // the span's first colour in `colors`
  };
  std::vector<Span> spans;
  std::vector<std::uint32_t> colors;  // premultiplied, before the depth test

  void Clear() {
    spans.clear();
    colors.clear();
  }
  std::size_t pixels() const { return colors.size(); }
};

// Draws one triangle; returns how many pixels were written (for benchmarks and tests).
int DrawTriangle(Framebuffer& frame, const ClipVertex& a, const ClipVertex& b, const ClipVertex& c,
                 const TriangleStyle& style);
// Draws the triangles of a vertex array, three indices each, in the order given (`flip`
// swaps the last two of each: a mirrored object's winding). The same pixels as DrawTriangle
// on each in turn, with every vertex projected once; indices past the end are skipped.
// With `record`, what is drawn is also kept there (cleared first) for Replay.
int DrawTriangles(Framebuffer& frame, std::span<const ClipVertex> vertices,
                  std::span<const std::uint32_t> indices, const TriangleStyle& style,
                  bool flip = false, SpanRecord* record = nullptr);
// Draws a record again with the style it was made with; returns the pixels written.
int Replay(Framebuffer& frame, const SpanRecord& record, const TriangleStyle& style);

}  // namespace tb::frontend
