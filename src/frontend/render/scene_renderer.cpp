#include "frontend/render/scene_renderer.h"

#include <stb/stb_image_write.h>

#include <filesystem>

#include "engine/world.h"
#include "frontend/render/ui_painter.h"

namespace tb::frontend {

namespace {

// A target that keeps nothing: what painting makes on the way (pictures, text) is all that
// SceneRenderer::Prepare is after. It takes whole meshes, so none is lit on the CPU.
class DiscardTarget final : public DrawTarget {
 public:
  DiscardTarget(int width, int height) : width_(width), height_(height) {}
  int width() const override { return width_; }
  int height() const override { return height_; }
  void Clear(std::uint32_t) override {}
  void ClearDepth() override {}
  void Quad(const ScreenQuad&, const QuadStyle&) override {}
  void Triangles(std::span<const ClipVertex>, std::span<const std::uint32_t>, const TriangleStyle&,
                 bool, DrawKey) override {}
  bool DrawsMeshes() const override { return true; }

 private:
  int width_, height_;
};

}  // namespace

void SceneRenderer::Prepare(World& world) {
  DiscardTarget target(world.screen().width, world.screen().height);
  PaintContext ctx{world, target, art_, text_};
  world_.Paint(ctx);
  PaintUi(ctx);
}

void SceneRenderer::Draw(World& world, DrawTarget& target) {
  PaintContext ctx{world, target, art_, text_};
  world_.Paint(ctx);
  PaintUi(ctx);
  notice_.Paint(ctx);
  for (const Overlay& overlay : overlays_) overlay(ctx);
  target.EndFrame();
  art_.EndFrame();
  text_.EndFrame();
}

void SceneRenderer::Draw(World& world, Framebuffer& frame) {
  software_.Bind(frame);
  Draw(world, software_);
}

bool WritePng(const Framebuffer& frame, const std::string& path, std::string* error, int shrink) {
  shrink = std::max(1, shrink);
  const std::vector<std::uint8_t> rgba = frame.ToRgba(shrink);
  const int w = frame.width() / shrink, h = frame.height() / shrink;
  std::error_code ec;
  const std::filesystem::path p(path);
  if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path(), ec);
  if (!stbi_write_png(path.c_str(), w, h, 4, rgba.data(), w * 4)) {
    if (error) *error = "SCREENSHOT: [" + path + "] could not be written";
    return false;
  }
  return true;
}

bool WriteScreenshot(World& world, SceneRenderer& renderer, const std::string& path,
                     std::string* error, int shrink) {
  Framebuffer frame(world.screen().width, world.screen().height);
  renderer.Draw(world, frame);
  return WritePng(frame, path, error, shrink);
}

}  // namespace tb::frontend
