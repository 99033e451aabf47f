// What the painters share while drawing one frame.
#pragma once

#include "frontend/render/draw_target.h"
#include "frontend/render/procedural_art.h"
#include "frontend/render/text_renderer.h"

namespace tb {
class World;
}

namespace tb::frontend {

struct PaintContext {
  World& world;
  DrawTarget& frame;  // where this frame is drawn
  ArtCache& art;
  TextRenderer& text;
};

// Quantises a shown size in pixels for made-to-size pictures: exact at whole pixels and when
// small, otherwise in steps of 4 px above 64 px, so that a size tween does not make a new
// picture every frame.
int QuantisePictureSize(float pixels);

}  // namespace tb::frontend
