// Draws textured or plain parallelograms into a frame: every user-interface graphic, text
// run and flat sprite ends up here.
#pragma once

#include "frontend/blend.h"
#include "frontend/draw_target.h"
#include "frontend/framebuffer.h"

namespace tb::frontend {

void DrawQuad(Framebuffer& frame, const ScreenQuad& quad, const QuadStyle& style);

// Converts a straight-alpha colour (0 to 1) into an integer tint.
Tint MakeTint(const glm::vec4& c);

}  // namespace tb::frontend
