#include "frontend/render/scene_renderer.h"

#include <stb/stb_image_write.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <span>
#include <utility>

#include "engine/assets.h"
#include "engine/camera.h"
#include "engine/render.h"
#include "engine/ui.h"
#include "engine/world.h"
#include "frontend/render/ui_painter.h"

namespace tb::frontend {

namespace {

// A target that keeps nothing: what painting makes on the way (pictures, text) is all that
// SceneRenderer::Prepare is after. It takes whole meshes, so none is lit on the CPU. Given a
// target to send to, the pictures drawn are sent there ahead (DrawTarget::SendAhead).
class DiscardTarget final : public DrawTarget {
 public:
  DiscardTarget(int width, int height, DrawTarget* send_to = nullptr)
      : width_(width), height_(height), send_to_(send_to) {}
  int width() const override { return width_; }
  int height() const override { return height_; }
  void Clear(std::uint32_t) override {}
  void ClearDepth() override {}
  void Quad(const ScreenQuad&, const QuadStyle& style) override {
    if (send_to_ && style.texture) sent_ |= send_to_->SendAhead(*style.texture, style.repeat);
  }
  void Triangles(std::span<const ClipVertex>, std::span<const std::uint32_t>,
                 const TriangleStyle& style, bool, DrawKey) override {
    if (send_to_ && style.texture) sent_ |= send_to_->SendAhead(*style.texture, style.repeat);
  }
  // Whether a picture drawn was sent (not there before).
  bool sent() const { return sent_; }
  bool DrawsMeshes() const override { return true; }

 private:
  int width_, height_;
  DrawTarget* send_to_;
  bool sent_ = false;
};

}  // namespace

// No EndFrame follows, so the text runs laid out here do not age before the first drawn frame.
void SceneRenderer::Prepare(World& world) {
  DiscardTarget target(world.screen().width, world.screen().height);
  PaintContext ctx{world, target, art_, text_};
  world_.Paint(ctx);
  PaintUi(ctx);
}

namespace {

// Whether the graphic of an object built ahead will be drawn once its scene is live: its
// component enabled, its object and every parent active (nothing is live before the load,
// so the world's own answers do not tell yet).
bool ShownOnceLive(const GameObject& o, const Component& c) {
  if (!c.enabled()) return false;
  for (const GameObject* p = &o; p; p = p->parent()) {
    if (!p->active_self()) return false;
  }
  return true;
}

// How often PrepareAhead goes over what it made again: well within the caches' keeping
// (procedural_art.cpp, text_renderer.cpp).
constexpr std::uint64_t kAheadRefreshCalls = 30;

}  // namespace

void SceneRenderer::PrepareAhead(World& world, DrawTarget* send_to) {
  const std::span<GameObject* const> objects = world.built_ahead();
  if (objects.empty()) {
    ahead_first_ = nullptr;
    return;
  }
  // The component at (object, component) of the scene built ahead, if it will show.
  auto shown = [&](std::size_t i, std::size_t j) -> const Component* {
    if (i >= objects.size()) return nullptr;
    const GameObject& o = *objects[i];
    if (j >= o.components().size()) return nullptr;
    const Component* c = o.components()[j].get();
    return ShownOnceLive(o, *c) ? c : nullptr;
  };
  if (objects.front() != ahead_first_ || objects.size() != ahead_size_) {
    ahead_first_ = objects.front();
    ahead_size_ = objects.size();
    ahead_next_ = 0;
    ahead_component_ = 0;
    ahead_step_ = 0;
    ahead_made_.clear();
    ahead_cameras_.clear();
    ahead_calls_ = 0;
    for (std::size_t i = 0; i < objects.size(); ++i) {
      for (std::size_t j = 0; j < objects[i]->components().size(); ++j) {
        if (dynamic_cast<const Camera*>(shown(i, j))) ahead_cameras_.emplace_back(i, j);
      }
    }
  }
  DiscardTarget making(world.screen().width, world.screen().height);
  DiscardTarget sending(world.screen().width, world.screen().height, send_to);
  PaintContext make{world, making, art_, text_};
  PaintContext send{world, sending, art_, text_};
  // Paints what the component shows (the user interface's graphics, and sprites in the
  // world as each camera sees them); false when it shows nothing.
  auto paint = [&](PaintContext& ctx, std::size_t i, std::size_t j) {
    const Component* c = shown(i, j);
    if (const auto* g = dynamic_cast<const Graphic*>(c)) {
      PaintGraphic(ctx, *g);
      return true;
    }
    const auto* r = dynamic_cast<const SpriteRenderer*>(c);
    if (!r) return false;
    for (const auto& [ci, cj] : ahead_cameras_) {
      if (const auto* camera = dynamic_cast<const Camera*>(shown(ci, cj))) {
        world_.PaintSpriteAhead(ctx, *camera, *r);
      }
    }
    return true;
  };
  // The picture files a component's sprites come from, made into pictures.
  auto pictures_of = [&](std::size_t i, std::size_t j) {
    const Component* c = shown(i, j);
    Assets& assets = Assets::Of(world);
    const Sprite* sprite = nullptr;
    const tb::Texture* texture = nullptr;
    if (const auto* img = dynamic_cast<const Image*>(c); img && !img->sprite.empty()) {
      sprite = assets.GetSprite(img->sprite);
    } else if (const auto* raw = dynamic_cast<const RawImage*>(c); raw && !raw->texture.empty()) {
      texture = assets.GetTexture(raw->texture);
    } else if (const auto* r = dynamic_cast<const SpriteRenderer*>(c)) {
      sprite = r->sprite.get();
    }
    if (sprite && !sprite->texture.empty()) texture = assets.GetTexture(sprite->texture);
    if (texture) art_.TextureBitmap(*texture);
  };
  if (++ahead_calls_ % kAheadRefreshCalls == 0) {
    for (const auto& [i, j] : ahead_made_) paint(send, i, j);
  }
  // A component at a time, in three steps, each a call of its own when it did anything: the
  // picture files its sprites show decoded, its pictures made at their sizes, and those sent
  // to the target (a full-screen picture is each of the three once).
  const std::size_t pictures = art_.made(), runs = text_.runs_made();
  auto did = [&] { return art_.made() != pictures || text_.runs_made() != runs || sending.sent(); };
  while (ahead_next_ < objects.size() && !did()) {
    const std::size_t i = ahead_next_, j = ahead_component_;
    if (j >= objects[i]->components().size()) {
      ++ahead_next_;
      ahead_component_ = 0;
      ahead_step_ = 0;
      continue;
    }
    switch (ahead_step_) {
      case 0:
        pictures_of(i, j);
        break;
      case 1:
        paint(make, i, j);
        break;
      default:
        if (paint(send, i, j)) ahead_made_.emplace_back(i, j);
        ++ahead_component_;
        break;
    }
    ahead_step_ = (ahead_step_ + 1) % 3;
  }
}

void SceneRenderer::Draw(World& world, DrawTarget& target) {
  PaintContext ctx{world, target, art_, text_};
  world_.Paint(ctx);
  PaintUi(ctx);
  notice_.Paint(ctx);
  arrival_.Paint(ctx);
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
