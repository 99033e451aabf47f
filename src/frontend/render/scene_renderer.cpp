#include "frontend/render/scene_renderer.h"

#include <stb/stb_image_write.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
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
  return WriteRgbaPng(path, frame.ToRgba(shrink), frame.width() / shrink, frame.height() / shrink,
                      error);
}

bool WriteRgbaPng(const std::string& path, const std::vector<std::uint8_t>& rgba, int w, int h,
                  std::string* error) {
  std::error_code ec;
  const std::filesystem::path p(path);
  if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path(), ec);
  // Encoded in memory and written with every step checked: a full disk or a vanished folder
  // is an error, never a short or empty file taken for a picture.
  std::string png;
  auto fail = [&](const std::string& why) {
    if (error) *error = "SCREENSHOT: [" + path + "] could not be written (" + why + ")";
    return false;
  };
  const auto append = [](void* to, void* data, int size) {
    static_cast<std::string*>(to)->append(static_cast<const char*>(data),
                                          static_cast<std::size_t>(size));
  };
  if (!stbi_write_png_to_func(append, &png, w, h, 4, rgba.data(), w * 4) || png.empty())
    return fail("cannot encode it");
  // Only ever a regular file: a device or a pipe at the name is not a picture (and a failed
  // write must not remove one).
  if (const auto status = std::filesystem::status(p, ec);
      !ec && std::filesystem::exists(status) && !std::filesystem::is_regular_file(status))
    return fail("not a regular file");
  std::FILE* out = std::fopen(path.c_str(), "wb");
  if (out == nullptr) return fail(std::strerror(errno));
  const bool written =
      std::fwrite(png.data(), 1, png.size(), out) == png.size() && std::fflush(out) == 0;
  std::string why = written ? "" : std::strerror(errno);
  const bool closed = std::fclose(out) == 0;
  if (written && closed) return true;
  if (why.empty()) why = std::strerror(errno);
  std::filesystem::remove(p, ec);  // no half picture left behind
  return fail(why);
}

bool WriteScreenshot(World& world, SceneRenderer& renderer, const std::string& path,
                     std::string* error, int shrink) {
  Framebuffer frame(world.screen().width, world.screen().height);
  renderer.Draw(world, frame);
  return WritePng(frame, path, error, shrink);
}

}  // namespace tb::frontend
