/*
 * Turns mesh, sprite and particle components into clip-space triangles on the frame of a
 * PaintContext. Paint walks the enabled cameras; for each one ViewOf gathers the matrices, eye and
 * light that the painting methods share, and PaintCamera draws opaque meshes as it meets them
 * while queueing the rest for a sorted second pass. LookOf reduces a material to colour, texture
 * and blending. The queue, vertex and index buffers are members reused from call to call, so one
 * painter can serve only one paint at a time.
 */
#include "frontend/render/world_painter.h"

#include <algorithm>
#include <cmath>
#include <glm/geometric.hpp>
#include <glm/gtc/matrix_inverse.hpp>
#include <glm/mat3x3.hpp>

#include "engine/assets.h"
#include "engine/camera.h"
#include "engine/render.h"
#include "engine/ui.h"
#include "engine/world.h"
#include "frontend/render/lighting.h"
#include "frontend/render/palette.h"

namespace tb::frontend {

namespace {

using lighting::kAmbient;
using lighting::kDiffuse;
using lighting::kLightInView;
using lighting::kShininess;
using lighting::kSpecular;

// Alpha is clamped before it multiplies the colour, so an alpha of 1.5 cannot brighten the result.
// {1, 0.5, 0, 0.5} becomes {0.5, 0.25, 0, 0.5}.
glm::vec4 Premultiply(glm::vec4 c) {
  c.w = std::clamp(c.w, 0.0f, 1.0f);
  return {c.x * c.w, c.y * c.w, c.z * c.w, c.w};
}

// The walk starts at the object itself, so an object that carries the canvas counts as under it
// too.
bool UnderCanvas(const GameObject& o) {
  for (const GameObject* p = &o; p; p = p->parent()) {
    if (p->GetComponent<Canvas>()) return true;
  }
  return false;
}

// What drawing needs from a material. The defaults are the look of a renderer without one: white,
// untextured and lit. The texture is borrowed from ctx.art and is not freed here.
struct Look {
  glm::vec4 color{1.0f};
  const Bitmap* texture = nullptr;
  glm::vec2 uv_offset{0.0f};
  glm::vec2 uv_scale{1.0f};
  bool lit = true;
  bool additive = false;
};

Look LookOf(PaintContext& ctx, const Material* m) {
  Look look;
  if (!m) return look;
  const std::string& shader = m->shader();
  // Only the exact name "lit" is shaded, so any other shader shows its flat colour, whereas a
  // renderer with no material at all keeps the lit default.
  look.lit = shader == "lit";
  look.additive = shader == "particle";
  look.color = look.additive && m->HasColor(Material::kTintColor)
                   ? m->GetColor(Material::kTintColor)
                   : m->color();
  const std::string tex = m->main_texture();
  if (!tex.empty()) {
    // A name that finds no texture leaves the look untextured, with the default offset and scale.
    if (const tb::Texture* t = Assets::Of(ctx.world).GetTexture(tex)) {
      look.texture = &ctx.art.TextureBitmap(*t);
      look.uv_offset = m->GetTextureOffset(Material::kMainTex);
      look.uv_scale = m->GetTextureScale(Material::kMainTex);
    }
  }
  return look;
}

// The three vectors must have unit length, as their dot products serve as cosines. The result is
// not premultiplied: alpha comes through from the look unchanged, and the caller applies
// Premultiply afterwards.
glm::vec4 Shade(const Look& look, const glm::vec3& n, const glm::vec3& to_eye,
                const glm::vec3& light) {
  if (!look.lit) return look.color;
  const float diffuse = std::max(0.0f, glm::dot(n, light));
  const glm::vec3 half = glm::normalize(light + to_eye);
  // The highlight is tied to the diffuse term, because the half vector alone could still give a
  // glint on a surface turned away from the light.
  const float spec = diffuse > 0 ? std::pow(std::max(0.0f, glm::dot(n, half)), kShininess) : 0;
  glm::vec3 c =
      glm::vec3(look.color) * (kAmbient + kDiffuse * diffuse) + glm::vec3(kSpecular * spec);
  return {std::min(c.x, 1.0f), std::min(c.y, 1.0f), std::min(c.z, 1.0f), look.color.w};
}

// Pixels on screen per unit of a mesh's local space, about its origin: the larger of its
// axes' scales through the projection. Large (the finest detail) for a mesh at or behind the
// eye.
float PixelsPerUnit(const glm::mat4& model, const glm::mat4& mvp, const glm::mat4& proj, int width,
                    int height) {
  const float w = mvp[3][3];  // the clip w of the local origin
  // Written as a negated comparison so that a NaN w also takes this way out instead of reaching
  // the division.
  if (!(w > 1e-4f)) return 1e9f;
  const float scale = std::max({glm::length(glm::vec3(model[0])), glm::length(glm::vec3(model[1])),
                                glm::length(glm::vec3(model[2]))});
  const float across = std::max(std::fabs(proj[0][0]) * static_cast<float>(width),
                                std::fabs(proj[1][1]) * static_cast<float>(height));
  // Clip x and y run from -1 to 1, so one clip unit covers half the target. With a scale of 2, a
  // projection factor of 1.5 over 800 pixels and w = 10, this gives 2 * 1200 * 0.5 / 10 = 120
  // pixels per unit.
  return scale * across * 0.5f / w;
}

}  // namespace

int QuantisePictureSize(float pixels) {
  // A still graphic sits at whole pixels: its picture is made at exactly that size and is
  // then copied texel for texel, the fastest way to draw it.
  const float whole = std::round(pixels);
  if (std::fabs(pixels - whole) < 0.01f) return std::max(1, static_cast<int>(whole));
  const int p = std::max(1, static_cast<int>(std::ceil(pixels - 0.01f)));
  // Sizes between whole pixels round up, in steps of four above 64, so a graphic that grows or
  // shrinks smoothly asks for fewer different pictures. 10.3 gives 11; 100.3 gives 101, then 104 /
  // 4 * 4 = 104.
  return p <= 64 ? p : (p + 3) / 4 * 4;
}

void WorldPainter::Paint(PaintContext& ctx) {
  triangles_ = 0;
  std::vector<Camera*> cameras = ctx.world.FindObjectsOfType<Camera>();
  std::erase_if(cameras, [](Camera* c) { return !c->IsActiveAndEnabled(); });
  // Stable, so cameras of equal depth keep the order in which the world lists them. The front one,
  // with the lowest depth, supplies the background.
  std::stable_sort(cameras.begin(), cameras.end(),
                   [](Camera* a, Camera* b) { return a->depth < b->depth; });
  ctx.frame.Clear(PackOpaque(cameras.empty() ? palette::kCream : cameras.front()->backgroundColor));
  for (Camera* c : cameras) {
    // Only depth is cleared between cameras: a later camera paints over the earlier picture
    // whatever the distances, and the colours already drawn stay.
    ctx.frame.ClearDepth();
    PaintCamera(ctx, *c);
  }
}

WorldPainter::View WorldPainter::ViewOf(const Camera& camera) {
  View v;
  v.camera = &camera;
  v.view = camera.ViewMatrix();
  v.proj = camera.ProjectionMatrix();
  v.view_proj = v.proj * v.view;
  v.eye = camera.transform().position();
  // The transpose of a pure rotation is its inverse, so this takes view directions back to world
  // space. The light is fixed relative to the camera and turns with it.
  const glm::mat3 view_to_world = glm::transpose(glm::mat3(v.view));
  v.light = glm::normalize(view_to_world * glm::normalize(kLightInView));
  return v;
}

// Unlike PaintCamera, this does not ask whether the renderer is visible. It neither clears the
// frame nor resets triangles_, so its two triangles add to the count until the next Paint.
void WorldPainter::PaintSpriteAhead(PaintContext& ctx, const Camera& camera,
                                    const SpriteRenderer& r) {
  if (!camera.SeesLayer(r.object().layer()) || UnderCanvas(r.object())) return;
  PaintSprite(ctx, ViewOf(camera), r);
}

void WorldPainter::PaintCamera(PaintContext& ctx, const Camera& camera) {
  const View v = ViewOf(camera);

  std::vector<Item>& see_through = see_through_;  // kept between frames: no allocation
  see_through.clear();
  auto depth_of = [&](const GameObject& o) {
    return (v.view * glm::vec4(o.transform().position(), 1)).z;
  };

  for (auto* r : ctx.world.FindObjectsOfType<MeshRenderer>()) {
    if (!r->visible() || !camera.SeesLayer(r->object().layer()) || UnderCanvas(r->object()))
      continue;
    const Material* m = r->material();
    // The particle and sprite shaders count as see-through even at full alpha. A mesh without a
    // material is opaque.
    const bool clear =
        m && (m->shader() == "particle" || m->shader() == "sprite" || m->color().w < 0.999f);
    if (clear) {
      see_through.push_back({0, depth_of(r->object()), 0, r});
    } else {
      PaintMesh(ctx, v, *r, false);
    }
  }
  for (auto* r : ctx.world.FindObjectsOfType<SpriteRenderer>()) {
    if (!r->visible() || !camera.SeesLayer(r->object().layer()) || UnderCanvas(r->object()))
      continue;
    see_through.push_back({r->sortingOrder, depth_of(r->object()), 1, r});
  }
  for (auto* p : ctx.world.FindObjectsOfType<ParticleSystem>()) {
    // Particles under a canvas are drawn with the user interface, in screen space.
    if (!p->IsActiveAndEnabled() || p->particles().empty() ||
        !camera.SeesLayer(p->object().layer()) || UnderCanvas(p->object())) {
      continue;
    }
    see_through.push_back({0, depth_of(p->object()), 2, p});
  }
  // Sorting order outranks distance: a sprite of order 1 covers the meshes and particles, which
  // are queued with order 0, even if it lies behind them. Full ties keep the queueing order:
  // meshes, sprites, particles.
  std::stable_sort(see_through.begin(), see_through.end(), [](const Item& a, const Item& b) {
    if (a.order != b.order) return a.order < b.order;
    return a.depth > b.depth;
  });
  for (const Item& it : see_through) {
    // The casts below are unchecked, so the kind stored when an item is queued must match the
    // class of its component.
    switch (it.kind) {
      case 0:
        PaintMesh(ctx, v, *static_cast<const MeshRenderer*>(it.c), true);
        break;
      case 1:
        PaintSprite(ctx, v, *static_cast<const SpriteRenderer*>(it.c));
        break;
      default:
        PaintParticles(ctx, v, *static_cast<const ParticleSystem*>(it.c));
        break;
    }
  }
}

void WorldPainter::PaintMesh(PaintContext& ctx, const View& v, const MeshRenderer& r,
                             bool see_through) {
  const auto* filter = r.object().GetComponent<MeshFilter>();
  const Mesh* mesh = filter ? filter->drawn_mesh() : nullptr;
  if (!mesh || mesh->indices.empty()) return;
  const Look look = LookOf(ctx, r.material());
  const glm::mat4 model = r.transform().LocalToWorld();
  const glm::mat4 mvp = v.view_proj * model;
  // As much detail as its size in the target's own pixels shows: a small window draws
  // coarser meshes, a dense screen finer ones.
  mesh = Assets::Of(ctx.world).MeshAtSize(
      mesh, PixelsPerUnit(model, mvp, v.proj, ctx.frame.width(), ctx.frame.height()) *
                ctx.frame.pixel_scale());
  // The inverse transpose keeps normals perpendicular to their surface when the axes are scaled
  // unequally. It does not keep their length, so they are normalised again before shading.
  const glm::mat3 normal_m = glm::inverseTranspose(glm::mat3(model));
  // A mirrored object turns its triangles inside out.
  const bool mirrored = glm::determinant(glm::mat3(model)) < 0;
  // Counted after MeshAtSize, which may have replaced the mesh. The division drops one or two
  // leftover indices that form no whole triangle.
  const std::size_t tris = mesh->indices.size() / 3;

  if (!see_through && ctx.frame.DrawsMeshes()) {
    // The target keeps the mesh and lights it itself; see-through meshes stay here, as their
    // triangles are sorted by depth each frame.
    MeshDraw d;
    d.mesh = mesh;
    d.mvp = mvp;
    d.model = model;
    d.normal = normal_m;
    d.eye = v.eye;
    d.light = v.light;
    d.color = look.color;
    d.lit = look.lit;
    d.uv_scale = look.uv_scale;
    d.style.texture = look.texture;
    d.style.uv_offset = {look.uv_offset.x, -look.uv_offset.y};
    d.style.additive = look.additive;
    d.flip = mirrored;
    ctx.frame.DrawMesh(d);
    triangles_ += tris;
    return;
  }

  scratch_.resize(mesh->vertices.size());
  // Positions first: a mesh wholly beyond one side of the view is not lit or drawn.
  bool left = true, right = true, below = true, above = true, behind = true;
  for (std::size_t i = 0; i < mesh->vertices.size(); ++i) {
    const glm::vec4 p = mvp * glm::vec4(mesh->vertices[i], 1.0f);
    scratch_[i].position = p;
    left = left && p.x < -p.w;
    right = right && p.x > p.w;
    below = below && p.y < -p.w;
    above = above && p.y > p.w;
    behind = behind && p.z < -p.w;
  }
  if (left || right || below || above || behind) return;

  const bool has_normals = mesh->normals.size() == mesh->vertices.size();
  const bool has_uvs = mesh->uvs.size() == mesh->vertices.size();
  for (std::size_t i = 0; i < mesh->vertices.size(); ++i) {
    const glm::vec4 p(mesh->vertices[i], 1.0f);
    ClipVertex& cv = scratch_[i];
    glm::vec4 c = look.color;
    // A lit mesh whose normals do not match its vertices one to one falls back to its flat colour.
    if (look.lit && has_normals) {
      const glm::vec3 wp = glm::vec3(model * p);
      glm::vec3 n = normal_m * mesh->normals[i];
      const float len = glm::length(n);
      n = len > 1e-6f ? n / len : glm::vec3(0, 0, -1);
      c = Shade(look, n, glm::normalize(v.eye - wp), v.light);
    }
    cv.color = Premultiply(c);
    cv.uv = has_uvs ? mesh->uvs[i] * look.uv_scale : glm::vec2(0.0f);
    // Texture rows run from the top; mesh uvs from the bottom.
    cv.uv.y = 1.0f - cv.uv.y;
  }

  TriangleStyle style;
  style.texture = look.texture;
  // The vertical offset changes sign because v was flipped above: 1 - (v * scale + offset) equals
  // (1 - v * scale) - offset.
  style.uv_offset = {look.uv_offset.x, -look.uv_offset.y};
  style.additive = look.additive;
  style.depth_write = !see_through;
  style.cull_back = !see_through;  // see-through shells show their far side too
  if (see_through) {
    // Far triangles first.
    order_.clear();
    for (std::size_t t = 0; t < tris; ++t) {
      // The modulo keeps these reads inside scratch_, which cannot be empty here. The sum of the
      // three w values stands in for the triangle's distance, so no division is needed.
      const float w = scratch_[mesh->indices[t * 3] % scratch_.size()].position.w +
                      scratch_[mesh->indices[t * 3 + 1] % scratch_.size()].position.w +
                      scratch_[mesh->indices[t * 3 + 2] % scratch_.size()].position.w;
      // Negated so that an ascending sort puts the farthest first: sums of 30 and 12 become -30
      // and -12. Equal distances fall back to the triangle number, which keeps the order the same
      // from run to run.
      order_.push_back({-w, static_cast<std::uint32_t>(t)});
    }
    std::sort(order_.begin(), order_.end());
    sorted_.clear();
    for (const auto& [w, t] : order_) {
      sorted_.insert(sorted_.end(), mesh->indices.begin() + t * 3,
                     mesh->indices.begin() + t * 3 + 3);
    }
    DrawTriangles(ctx.frame, scratch_, sorted_, style, mirrored, {&r, v.camera});
  } else {
    DrawTriangles(ctx.frame, scratch_, std::span(mesh->indices).first(tris * 3), style, mirrored,
                  {&r, v.camera});
  }
  triangles_ += tris;
}

void WorldPainter::PaintSprite(PaintContext& ctx, const View& v, const SpriteRenderer& r) {
  const Sprite* sprite = r.sprite.get();
  const glm::vec2 size = r.world_size();
  if (size.x <= 0 || size.y <= 0) return;
  const glm::mat4 mvp = v.view_proj * r.transform().LocalToWorld();
  const glm::vec2 h = size * 0.5f;
  // Corners: top-left, top-right, bottom-right, bottom-left (local y up).
  const glm::vec2 local[4] = {{-h.x, h.y}, {h.x, h.y}, {h.x, -h.y}, {-h.x, -h.y}};
  const glm::vec2 uv[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  glm::vec4 color = r.color;
  // The material only tints a sprite; its shader and texture are not consulted here.
  if (const Material* m = r.material.get()) color *= m->color();
  ClipVertex cv[4];
  glm::vec2 screen[4];
  for (int i = 0; i < 4; ++i) {
    cv[i].position = mvp * glm::vec4(local[i], 0.0f, 1.0f);
    cv[i].color = Premultiply(color);
    cv[i].uv = {r.flipX ? 1 - uv[i].x : uv[i].x, r.flipY ? 1 - uv[i].y : uv[i].y};
    // Keeps the division below finite for a corner at or behind the eye. Only the picture size
    // uses this w; the vertex keeps its own.
    const float w = std::max(cv[i].position.w, 1e-4f);
    // The shift to the target's centre is left out, since only distances between corners are
    // taken. Corners at -0.5 and 0.5 after the division, on a target 800 wide, land at -200 and
    // 200: a picture 400 pixels wide.
    screen[i] = {cv[i].position.x / w * 0.5f * ctx.frame.width(),
                 cv[i].position.y / w * 0.5f * ctx.frame.height()};
  }
  TriangleStyle style;
  style.cull_back = false;
  style.depth_write = false;
  style.repeat = false;
  // Without a sprite the quad is still drawn, as a plain rectangle in the renderer's colour.
  if (sprite) {
    // Made at the size it shows, so its edges stay crisp.
    const float pw = std::max(glm::length(screen[1] - screen[0]), 1.0f);
    const float ph = std::max(glm::length(screen[3] - screen[0]), 1.0f);
    const tb::Texture* tex =
        sprite->texture.empty() ? nullptr : Assets::Of(ctx.world).GetTexture(sprite->texture);
    // The cap bounds the picture's size when a sprite comes very close to the eye; beyond it the
    // picture is stretched over the quad.
    style.texture = &ctx.art.SpriteBitmap(*sprite, QuantisePictureSize(std::min(pw, 2048.0f)),
                                          QuantisePictureSize(std::min(ph, 2048.0f)), tex);
  }
  DrawTriangle(ctx.frame, cv[0], cv[1], cv[2], style);
  DrawTriangle(ctx.frame, cv[0], cv[2], cv[3], style);
  triangles_ += 2;
}

void WorldPainter::PaintParticles(PaintContext& ctx, const View& v, const ParticleSystem& p) {
  if (dot_.empty()) {
    Sprite soft;
    soft.shape = Sprite::Shape::Circle;
    dot_ = DrawSprite(soft, 32, 32, nullptr);
    dot_.serial = NewSerial();  // never changed again
  }
  Look look = LookOf(ctx, p.material.get());
  const Bitmap* picture = &dot_;
  if (const Sprite* s = p.sprite.get()) {
    const tb::Texture* tex =
        s->texture.empty() ? nullptr : Assets::Of(ctx.world).GetTexture(s->texture);
    picture = &ctx.art.SpriteBitmap(*s, 32, 32, tex);
  }
  // The material's texture wins over the system's sprite, and the sprite over the default dot.
  if (look.texture) picture = look.texture;
  const bool local = p.simulationSpace == ParticleSystem::Local;
  const glm::mat4 to_world = p.transform().LocalToWorld();
  TriangleStyle style;
  style.texture = picture;
  style.cull_back = false;
  style.depth_write = false;
  style.repeat = false;
  style.additive = look.additive;
  const glm::vec4 tint = look.color;  // white without a material
  for (const Particle& q : p.particles()) {
    // Local particles follow the system's transform as it moves; otherwise their positions are
    // already in world space. Their size is never scaled by the transform.
    const glm::vec3 world = local ? glm::vec3(to_world * glm::vec4(q.position, 1)) : q.position;
    const glm::vec4 centre = v.view * glm::vec4(world, 1.0f);
    const float half = q.size * 0.5f;
    const float a = glm::radians(q.rotation);
    // ax and ay are the half-size quad's own axes after the turn. With size 2 and rotation 90 they
    // are (0, 1) and (-1, 0), so the top-left corner moves to (-1, -1): a positive rotation turns
    // anticlockwise.
    const glm::vec2 ax(std::cos(a) * half, std::sin(a) * half);
    const glm::vec2 ay(-ax.y, ax.x);
    const glm::vec2 corner[4] = {-ax + ay, ax + ay, ax - ay, -ax - ay};
    const glm::vec2 uv[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    const glm::vec4 color = Premultiply(q.color * tint);
    if (color.w <= 0.0f) continue;
    ClipVertex cv[4];
    for (int i = 0; i < 4; ++i) {
      // The corner is added in view space, after the camera's rotation, which keeps each quad
      // facing the camera.
      cv[i].position = v.proj * (centre + glm::vec4(corner[i], 0.0f, 0.0f));
      cv[i].color = color;
      cv[i].uv = uv[i];
    }
    DrawTriangle(ctx.frame, cv[0], cv[1], cv[2], style);
    DrawTriangle(ctx.frame, cv[0], cv[2], cv[3], style);
    triangles_ += 2;
  }
}

}  // namespace tb::frontend
