// Draws every canvas: images (sprites, colours, fill amounts), raw images and text, with
// canvas-group opacity, and the look of buttons (a soft shadow; pressed buttons shade and
// sink onto it; buttons that are not interactable fade).
#pragma once

#include "frontend/render/paint_context.h"

namespace tb {
class Graphic;
}

namespace tb::frontend {

void PaintUi(PaintContext& ctx);
// One graphic as PaintUi paints it.
void PaintGraphic(PaintContext& ctx, const Graphic& g);

}  // namespace tb::frontend
