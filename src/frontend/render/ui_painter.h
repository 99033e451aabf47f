// Draws every canvas: images (sprites, colours, fill amounts), raw images and text, with
// canvas-group opacity, and the look of buttons (a soft shadow; pressed buttons shade and
// sink onto it; buttons that are not interactable fade).
#pragma once

#include "frontend/render/paint_context.h"

namespace tb::frontend {

void PaintUi(PaintContext& ctx);

}  // namespace tb::frontend
