// Draws textured or plain parallelograms into a frame: every user-interface graphic, text
// run and flat sprite ends up here.
#pragma once

#include <glm/vec2.hpp>
#include <glm/vec4.hpp>

#include "frontend/render/blend.h"
#include "frontend/render/framebuffer.h"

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

void DrawQuad(Framebuffer& frame, const ScreenQuad& quad, const QuadStyle& style);

// Converts a straight-alpha colour (0 to 1) into an integer tint.
Tint MakeTint(const glm::vec4& c);

}  // namespace tb::frontend
