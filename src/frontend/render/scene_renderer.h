// One frame of a world in the engine's rendering model, world view first (cameras, meshes,
// sprites, particles), the user interface on top, the notice that progress is not being
// saved when it is not (progress_notice.h), then the overlays, drawn on any draw
// target (draw_target.h): the software raster's Framebuffer (headless screenshots, tests,
// the window's fallback) or the GPU renderer's. The painters are the same for both, so both
// show the same picture.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "frontend/render/framebuffer.h"
#include "frontend/render/procedural_art.h"
#include "frontend/render/progress_notice.h"
#include "frontend/render/software_target.h"
#include "frontend/render/text_renderer.h"
#include "frontend/render/world_painter.h"

namespace tb {
class World;
}

namespace tb::frontend {

class SceneRenderer {
 public:
  // Draws the world on `target` (any size; the world's screen size should match it).
  void Draw(World& world, DrawTarget& target);
  // Draws the world into `frame` with the software raster.
  void Draw(World& world, Framebuffer& frame);
  // Makes what drawing the world as it is would need (its pictures at the sizes they show,
  // its text laid out and rasterised) without drawing anything: a window does this beside
  // opening itself, so that its first frame mostly draws.
  void Prepare(World& world);
  bool has_fonts() const { return text_.ok(); }

  // Something drawn over the user interface every frame, in the order added: the sandbox
  // ad presenter's banners and full-screen ads go here.
  using Overlay = std::function<void(PaintContext& ctx)>;
  void AddOverlay(Overlay overlay) { overlays_.push_back(std::move(overlay)); }
  const WorldPainter& world_painter() const { return world_; }
  // The software raster behind Draw(World&, Framebuffer&).
  const SoftwareTarget& software() const { return software_; }
  // See SoftwareTarget::SetRetain (on by default).
  void SetRetainMeshes(bool on) { software_.SetRetain(on); }

 private:
  ArtCache art_;
  TextRenderer text_;
  WorldPainter world_;
  SoftwareTarget software_;
  ProgressNotice notice_;
  std::vector<Overlay> overlays_;
};

// Draws the world at its screen size and writes a PNG; `shrink` divides both sides (2 gives
// 360 x 640 from 720 x 1280). Answers false with a one-line reason in `error`.
bool WriteScreenshot(World& world, SceneRenderer& renderer, const std::string& path,
                     std::string* error, int shrink = 1);
// Writes a frame as a PNG.
bool WritePng(const Framebuffer& frame, const std::string& path, std::string* error,
              int shrink = 1);
// Writes `w` x `h` RGBA pixels as a PNG at `path` (its folder made when needed); false with a
// one-line reason when any step fails (a full disk, a device at the name), leaving no file.
bool WriteRgbaPng(const std::string& path, const std::vector<std::uint8_t>& rgba, int w, int h,
                  std::string* error);

}  // namespace tb::frontend
