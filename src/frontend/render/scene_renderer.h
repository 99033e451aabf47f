// The software renderer of the engine's rendering model: one frame of a world, world view
// first (cameras, meshes, sprites, particles), the user interface on top. The window shows
// its frames and headless screenshots write them, so both see exactly the same pixels.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "frontend/render/framebuffer.h"
#include "frontend/render/procedural_art.h"
#include "frontend/render/text_renderer.h"
#include "frontend/render/world_painter.h"

namespace tb {
class World;
}

namespace tb::frontend {

class SceneRenderer {
 public:
  // Draws the world into `frame` (any size; the world's screen size should match it).
  void Draw(World& world, Framebuffer& frame);
  bool has_fonts() const { return text_.ok(); }

  // Something drawn over the user interface every frame, in the order added: the sandbox
  // ad presenter's banners and full-screen ads go here.
  using Overlay = std::function<void(PaintContext& ctx)>;
  void AddOverlay(Overlay overlay) { overlays_.push_back(std::move(overlay)); }
  const WorldPainter& world_painter() const { return world_; }
  // See WorldPainter::SetRetainMeshes (on by default).
  void SetRetainMeshes(bool on) { world_.SetRetainMeshes(on); }

 private:
  ArtCache art_;
  TextRenderer text_;
  WorldPainter world_;
  std::vector<Overlay> overlays_;
};

// Draws the world at its screen size and writes a PNG; `shrink` divides both sides (2 gives
// 360 x 640 from 720 x 1280). Answers false with a one-line reason in `error`.
bool WriteScreenshot(World& world, SceneRenderer& renderer, const std::string& path,
                     std::string* error, int shrink = 1);
// Writes a frame as a PNG.
bool WritePng(const Framebuffer& frame, const std::string& path, std::string* error,
              int shrink = 1);

}  // namespace tb::frontend
