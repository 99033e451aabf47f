// One frame of a world in the engine's rendering model, world view first (cameras, meshes,
// sprites, particles), the user interface on top, the notice that progress is not being
// saved when it is not (progress_notice.h) and the one that the game waits for files still
// arriving (arrival_notice.h), then the overlays, drawn on any draw
// target (draw_target.h): the software raster's Framebuffer (headless screenshots, tests,
// the window's fallback) or the GPU renderer's. The painters are the same for both, so both
// show the same picture.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "frontend/render/arrival_notice.h"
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
  // Makes ahead, a little a call, the pictures and text of the scene a loading screen has
  // built ahead of its load (World::built_ahead: its user interface, and its sprites as its
  // cameras see them), at the sizes its first frame will show them, and, given the target the
  // frames are drawn on, sends the pictures there (the GPU's uploads): the frame that loads it
  // then mostly draws. Each call goes on through the scene's objects until it has done one
  // step for one of their components (its picture files decoded, its pictures and text made,
  // or those sent), and now and then goes over what it made again, so that the caches keep it
  // for as long as the loading screen lasts. Once a frame, between draws; nothing when there is no
  // such scene. (Its own first frame may still set a text or show a graphic a script turns on;
  // those are made then, as before.)
  void PrepareAhead(World& world, DrawTarget* send_to = nullptr);
  bool has_fonts() const { return text_.ok(); }

  // Something drawn over the user interface every frame, in the order added: the sandbox
  // ad presenter's banners and full-screen ads go here.
  using Overlay = std::function<void(PaintContext& ctx)>;
  void AddOverlay(Overlay overlay) { overlays_.push_back(std::move(overlay)); }
  const WorldPainter& world_painter() const { return world_; }
  const ArtCache& art() const { return art_; }
  const TextRenderer& text() const { return text_; }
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
  ArrivalNotice arrival_;
  std::vector<Overlay> overlays_;
  // PrepareAhead's walk: the scene built ahead it is over (its first object and size), the
  // next object, the graphics gone over (object and component, by index: looked up again
  // each time, so a scene that went meanwhile leaves nothing dangling), and its calls.
  const void* ahead_first_ = nullptr;
  std::size_t ahead_size_ = 0;
  std::size_t ahead_next_ = 0;       // object
  std::size_t ahead_component_ = 0;  // of it
  int ahead_step_ = 0;  // of that component: 0 its picture files, 1 its pictures, 2 sent
  std::vector<std::pair<std::size_t, std::size_t>> ahead_made_;
  std::vector<std::pair<std::size_t, std::size_t>> ahead_cameras_;  // its cameras
  std::uint64_t ahead_calls_ = 0;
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
