// Draws textured or plain parallelograms into a frame: every user-interface graphic, text
// run and flat sprite ends up here.
#pragma once

#include "frontend/render/blend.h"
#include "frontend/render/draw_target.h"
#include "frontend/render/framebuffer.h"

namespace tb::frontend {

void DrawQuad(Framebuffer& frame, const ScreenQuad& quad, const QuadStyle& style);

// Converts a straight-alpha colour (0 to 1) into an integer tint.
Tint MakeTint(const glm::vec4& c);

}  // namespace tb::frontend
