#include "frontend/render/ui_painter.h"

#include <algorithm>
#include <cmath>
#include <glm/geometric.hpp>
#include <glm/mat4x4.hpp>

#include "engine/assets.h"
#include "engine/material.h"
#include "engine/particles.h"
#include "engine/ui.h"
#include "engine/world.h"
#include "frontend/render/palette.h"
#include "frontend/render/quad_raster.h"

namespace tb::frontend {

namespace {

constexpr float kShadowDrop = 6.0f;  // pixels a button's shadow sits below it

// How a graphic's enclosing button changes its look.
struct ButtonLook {
  const Button* button = nullptr;  // the nearest button at or above the graphic
  bool own = false;                // the graphic sits on the button's own object
  bool pressed = false;
  bool disabled = false;
};

ButtonLook LookOf(const Graphic& g) {
  ButtonLook look;
  for (const GameObject* o = &g.object(); o; o = o->parent()) {
    if (o->GetComponent<Canvas>()) break;
    if (const auto* b = o->GetComponent<Button>(); b && b->enabled()) {
      look.button = b;
      look.own = (o == &g.object());
      look.pressed = b->pressed();
      look.disabled = !b->IsInteractable();
      break;
    }
  }
  return look;
}

float GroupAlpha(const GameObject& o) {
  float a = 1.0f;
  for (const GameObject* p = &o; p; p = p->parent()) {
    if (const auto* g = p->GetComponent<CanvasGroup>(); g && g->enabled()) a *= g->alpha;
  }
  return std::clamp(a, 0.0f, 1.0f);
}

// The graphic's rectangle on screen (pixels, y down) as a parallelogram.
ScreenQuad QuadOf(World& world, const RectTransform& rt) {
  const auto c = rt.WorldCorners();  // lower-left, upper-left, upper-right, lower-right
  const float h = static_cast<float>(world.screen().height);
  auto s = [h](const glm::vec3& p) { return glm::vec2(p.x, h - p.y); };
  ScreenQuad q;
  q.origin = s(c[1]);
  q.axis_u = s(c[2]) - s(c[1]);
  q.axis_v = s(c[0]) - s(c[1]);
  return q;
}

// Shrinks the quad about its centre by `k` and moves it by `offset` pixels.
ScreenQuad Adjust(ScreenQuad q, float k, glm::vec2 offset) {
  const glm::vec2 centre = q.origin + (q.axis_u + q.axis_v) * 0.5f;
  q.axis_u *= k;
  q.axis_v *= k;
  q.origin = centre - (q.axis_u + q.axis_v) * 0.5f + offset;
  return q;
}

// Fits a picture of `aspect` (width / height) inside the quad, centred.
ScreenQuad FitAspect(ScreenQuad q, float aspect) {
  const float w = glm::length(q.axis_u), h = glm::length(q.axis_v);
  if (w <= 0 || h <= 0 || aspect <= 0) return q;
  const float k = std::min(1.0f, h * aspect / w);
  const float l = std::min(1.0f, w / aspect / h);
  const glm::vec2 centre = q.origin + (q.axis_u + q.axis_v) * 0.5f;
  q.axis_u *= k;
  q.axis_v *= l;
  q.origin = centre - (q.axis_u + q.axis_v) * 0.5f;
  return q;
}

void ApplyFill(const Image& img, QuadStyle& style) {
  if (!img.filled) return;
  const float f = img.fill_amount();
  switch (img.fillMethod) {
    case Image::Horizontal:
      style.coverage = img.fillOrigin == 1 ? glm::vec4(1 - f, 0, 1, 1) : glm::vec4(0, 0, f, 1);
      break;
    case Image::Vertical:  // origin 0: from the bottom (quad v runs downwards)
      style.coverage = img.fillOrigin == 1 ? glm::vec4(0, 0, 1, f) : glm::vec4(0, 1 - f, 1, 1);
      break;
    default:
      style.radial = f;
      style.radial_origin = img.fillOrigin;
      break;
  }
}

// `rest` is where the graphic sits unpressed (its button's shadow stays there); `drawn` is
// where it is drawn now.
void PaintImage(PaintContext& ctx, const Image& img, const ScreenQuad& rest,
                const ScreenQuad& drawn, const ButtonLook& look, const glm::vec4& color) {
  QuadStyle style;
  style.tint = color;
  ApplyFill(img, style);
  ScreenQuad quad = drawn;
  Assets& assets = Assets::Of(ctx.world);
  const Sprite* sprite = img.sprite.empty() ? nullptr : assets.GetSprite(img.sprite);
  if (sprite && img.preserveAspect && sprite->size.y > 0) {
    quad = FitAspect(quad, sprite->size.x / sprite->size.y);
  }
  const Bitmap* bitmap = nullptr;
  if (sprite) {
    const tb::Texture* tex = sprite->texture.empty() ? nullptr : assets.GetTexture(sprite->texture);
    bitmap = &ctx.art.SpriteBitmap(*sprite, QuantisePictureSize(glm::length(quad.axis_u)),
                                   QuantisePictureSize(glm::length(quad.axis_v)), tex);
    style.texture = bitmap;
  }
  if (look.own && look.button && color.w > 0.05f) {
    // The shadow: the same shape in plum, below the button; a pressed button sinks onto it.
    QuadStyle shadow = style;
    shadow.tint = palette::kShadow;
    shadow.tint.w *= color.w;
    if (!bitmap) shadow.texture = nullptr;
    ScreenQuad shade = rest;
    if (sprite && img.preserveAspect && sprite->size.y > 0) {
      shade = FitAspect(shade, sprite->size.x / sprite->size.y);
    }
    DrawQuad(ctx.frame, Adjust(shade, 1.0f, {0.0f, kShadowDrop}), shadow);
  }
  DrawQuad(ctx.frame, quad, style);
}

void PaintRawImage(PaintContext& ctx, const RawImage& raw, const ScreenQuad& quad,
                   const glm::vec4& color) {
  QuadStyle style;
  style.tint = color;
  if (const tb::Texture* tex =
          raw.texture.empty() ? nullptr : Assets::Of(ctx.world).GetTexture(raw.texture)) {
    style.texture = &ctx.art.TextureBitmap(*tex);
    // uvRect runs from the bottom-left; bitmap rows run from the top.
    const glm::vec4 r = raw.uvRect;
    style.uv = {r.x, 1.0f - (r.y + r.w), r.x + r.z, 1.0f - r.y};
    style.repeat = true;
  }
  DrawQuad(ctx.frame, quad, style);
}

void PaintText(PaintContext& ctx, const Text& text, const RectTransform& rt, const ScreenQuad& quad,
               const glm::vec4& color) {
  if (text.text.empty() || color.w <= 0.0f) return;
  const Rect r = rt.rect();
  if (r.width <= 0 || r.height <= 0) return;
  const float sx = glm::length(quad.axis_u) / r.width;  // screen pixels per rect unit
  const float sy = glm::length(quad.axis_v) / r.height;
  if (sx <= 0 || sy <= 0) return;
  // The run is laid out in rect units (one pixel each on an unscaled canvas); a scale tween
  // then stretches a fixed picture instead of re-wrapping it every frame.
  const bool unit = std::fabs(sx - 1.0f) < 0.02f && std::fabs(sy - 1.0f) < 0.02f;
  TextRequest req;
  req.text = text.text;
  req.size = std::max(1, text.fontSize);
  req.bold = text.bold;
  req.align = text.alignment;
  req.box_width = static_cast<int>(r.width);
  req.box_height = static_cast<int>(r.height);
  const TextRun& run = ctx.text.Layout(req);
  if (run.empty()) return;
  // Place the run in rect units: horizontally by alignment, vertically centred.
  const float rw = static_cast<float>(run.width), rh = static_cast<float>(run.height);
  float ox = 0.0f;
  if (text.alignment == Text::Center) ox = (r.width - rw) * 0.5f;
  if (text.alignment == Text::Right) ox = r.width - rw;
  const float oy = (r.height - rh) * 0.5f;
  const glm::vec2 du = quad.axis_u / r.width, dv = quad.axis_v / r.height;
  glm::vec2 origin = quad.origin + du * ox + dv * oy;
  if (unit && std::fabs(quad.axis_u.y) < 1e-3f && std::fabs(quad.axis_v.x) < 1e-3f) {
    origin = glm::round(origin);  // whole pixels keep glyphs crisp
  }
  // Light type gets a soft shadow so that it reads on bright colours.
  const float luma = 0.3f * color.x + 0.59f * color.y + 0.11f * color.z;
  if (luma > 0.75f && text.fontSize >= 24) {
    const glm::vec4 shade{palette::kPlum.x, palette::kPlum.y, palette::kPlum.z, 0.28f * color.w};
    const glm::vec2 drop(0.0f, std::max(2.0f, text.fontSize / 16.0f));
    ctx.text.Draw(ctx.frame, run, origin + drop, du, dv, shade);
  }
  ctx.text.Draw(ctx.frame, run, origin, du, dv, color);
}

// A particle system under a canvas: each particle a small picture turned by its rotation,
// in the canvas's world space (pixels, y up) and faded with its canvas groups.
void PaintParticles(PaintContext& ctx, const ParticleSystem& p) {
  const Sprite* sprite = p.sprite.get();
  glm::vec4 tint{1.0f};
  const Bitmap* picture = nullptr;
  if (const Material* m = p.material.get()) {
    tint = m->shader() == "particle" && m->HasColor(Material::kTintColor)
               ? m->GetColor(Material::kTintColor)
               : m->color();
    const std::string tex = m->main_texture();
    if (const tb::Texture* t = tex.empty() ? nullptr : Assets::Of(ctx.world).GetTexture(tex)) {
      picture = &ctx.art.TextureBitmap(*t);
    }
  }
  if (!picture) {
    Sprite dot;
    dot.name = "particle-dot";
    dot.shape = Sprite::Shape::Circle;
    const Sprite& s = sprite ? *sprite : dot;
    const tb::Texture* tex =
        s.texture.empty() ? nullptr : Assets::Of(ctx.world).GetTexture(s.texture);
    picture = &ctx.art.SpriteBitmap(s, 32, 32, tex);
  }
  tint.w *= GroupAlpha(p.object());
  if (tint.w <= 0.0f) return;
  const bool local = p.simulationSpace == ParticleSystem::Local;
  const glm::mat4 to_world = p.transform().LocalToWorld();
  const float scale = local ? glm::length(glm::vec3(to_world[0])) : 1.0f;
  const float height = static_cast<float>(ctx.world.screen().height);
  QuadStyle style;
  style.texture = picture;
  for (const Particle& q : p.particles()) {
    const glm::vec4 c = q.color * tint;
    if (c.w <= 0.0f || q.size <= 0.0f) continue;
    const glm::vec3 w = local ? glm::vec3(to_world * glm::vec4(q.position, 1.0f)) : q.position;
    const glm::vec2 centre(w.x, height - w.y);
    const float half = q.size * scale * 0.5f;
    const float a = glm::radians(q.rotation);
    ScreenQuad quad;
    quad.axis_u = glm::vec2(std::cos(a), std::sin(a)) * (2.0f * half);
    quad.axis_v = glm::vec2(-quad.axis_u.y, quad.axis_u.x);
    quad.origin = centre - (quad.axis_u + quad.axis_v) * 0.5f;
    style.tint = c;
    DrawQuad(ctx.frame, quad, style);
  }
}

}  // namespace

void PaintGraphic(PaintContext& ctx, const Graphic& g) {
  const RectTransform* rt = g.rect_transform();
  if (!rt) return;
  const ButtonLook look = LookOf(g);
  glm::vec4 color = g.color;
  color.w *= GroupAlpha(g.object());
  if (look.disabled) color.w *= palette::kDisabledAlpha;
  if (color.w <= 0.0f) return;
  ScreenQuad quad = QuadOf(ctx.world, *rt);
  if (look.pressed) {
    // Everything on a pressed button sinks and shades together; the shadow stays put.
    quad = Adjust(quad, 0.97f, {0.0f, kShadowDrop * 0.7f});
    if (!dynamic_cast<const Text*>(&g)) {
      color = glm::vec4(glm::vec3(color) * palette::kPressedShade, color.w);
    }
  }
  if (const auto* img = dynamic_cast<const Image*>(&g)) {
    PaintImage(ctx, *img, QuadOf(ctx.world, *rt), quad, look, color);
  } else if (const auto* raw = dynamic_cast<const RawImage*>(&g)) {
    PaintRawImage(ctx, *raw, quad, color);
  } else if (const auto* text = dynamic_cast<const Text*>(&g)) {
    PaintText(ctx, *text, *rt, quad, color);
  }
}

void PaintUi(PaintContext& ctx) {
  for (const CanvasItem& item : CanvasDrawOrder(ctx.world)) {
    if (item.particles) {
      PaintParticles(ctx, *item.particles);
    } else {
      PaintGraphic(ctx, *item.graphic);
    }
  }
}

}  // namespace tb::frontend
