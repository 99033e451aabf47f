// The GPU renderer's meshes: each in a vertex and an index buffer of its own, sent when the
// mesh's version changes (the slime's deformed mesh every frame, in place), and drawn with
// the mesh program, which places and lights every vertex.
#include <GLES3/gl3.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <glm/common.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <vector>

#include "engine/mesh.h"
#include "frontend/render/gles_target.h"

namespace tb::frontend {

namespace {

// Position, normal, uv: what the mesh program reads.
struct MeshVertex {
  float pos[3];
  float normal[3];
  float uv[2];
};

// The vertex shader's per-instance inputs: the place (4 columns), the model matrix (4), the
// normals' matrix (3) and the colour.
constexpr GLuint kFirstInstanceAttribute = 3, kInstanceAttributeEnd = 15;

}  // namespace

void GlesTarget::ForgetMeshes() {
  for (auto& [m, g] : meshes_) {
    glDeleteBuffers(1, &g.vbo);
    glDeleteBuffers(1, &g.ibo);
    glDeleteVertexArrays(1, &g.vao);
  }
  meshes_.clear();
}

GlesTarget::GpuMesh* GlesTarget::Upload(const Mesh& mesh) {
  GpuMesh& g = meshes_[&mesh];
  g.used = frame_;
  if (g.vao != 0 && g.version == mesh.version) return &g;
  const bool fresh = g.vao == 0;
  if (fresh) {
    glGenVertexArrays(1, &g.vao);
    glGenBuffers(1, &g.vbo);
    glGenBuffers(1, &g.ibo);
    glBindVertexArray(g.vao);
    glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ibo);
    const auto stride = static_cast<GLsizei>(sizeof(MeshVertex));
    auto attribute = [&](GLuint at, GLint n, std::size_t offset) {
      glEnableVertexAttribArray(at);
      glVertexAttribPointer(at, n, GL_FLOAT, GL_FALSE, stride,
                            reinterpret_cast<const void*>(offset));
    };
    attribute(0, 3, offsetof(MeshVertex, pos));
    attribute(1, 3, offsetof(MeshVertex, normal));
    attribute(2, 2, offsetof(MeshVertex, uv));
    // Where each copy stands and its colour: from the frame's instances, set at each draw.
    for (GLuint at = kFirstInstanceAttribute; at < kInstanceAttributeEnd; ++at) {
      glEnableVertexAttribArray(at);
      glVertexAttribDivisor(at, 1);
    }
  } else {
    glBindVertexArray(g.vao);
    glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
  }
  g.version = mesh.version;

  const std::size_t n = mesh.vertices.size();
  const bool has_normals = mesh.normals.size() == n;
  const bool has_uvs = mesh.uvs.size() == n;
  thread_local std::vector<MeshVertex> packed;
  packed.resize(n);
  glm::vec3 lo(0.0f), hi(0.0f);
  for (std::size_t i = 0; i < n; ++i) {
    const glm::vec3& p = mesh.vertices[i];
    const glm::vec3 nn = has_normals ? mesh.normals[i] : glm::vec3(0.0f);
    const glm::vec2 uv = has_uvs ? mesh.uvs[i] : glm::vec2(0.0f);
    packed[i] = {{p.x, p.y, p.z}, {nn.x, nn.y, nn.z}, {uv.x, uv.y}};
    lo = i == 0 ? p : glm::min(lo, p);
    hi = i == 0 ? p : glm::max(hi, p);
  }
  std::memcpy(g.lo, &lo, sizeof g.lo);
  std::memcpy(g.hi, &hi, sizeof g.hi);
  const auto vbytes = static_cast<GLsizeiptr>(n * sizeof(MeshVertex));
  if (!fresh && n == g.vertex_count) {
    // The same size: new positions and normals where the old ones were.
    glBufferSubData(GL_ARRAY_BUFFER, 0, vbytes, packed.data());
  } else {
    glBufferData(GL_ARRAY_BUFFER, vbytes, packed.data(), GL_DYNAMIC_DRAW);
  }
  g.vertex_count = n;
  pending_bytes_ += static_cast<std::size_t>(vbytes);

  // Triangles naming a vertex past the end are left out, as the software raster leaves them.
  thread_local std::vector<std::uint32_t> kept;
  kept.clear();
  const std::size_t whole = mesh.indices.size() / 3 * 3;
  for (std::size_t t = 0; t < whole; t += 3) {
    const std::uint32_t a = mesh.indices[t], b = mesh.indices[t + 1], c = mesh.indices[t + 2];
    if (a >= n || b >= n || c >= n) continue;
    kept.insert(kept.end(), {a, b, c});
  }
  if (fresh || kept != g.indices) {
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(kept.size() * 4u), kept.data(),
                 GL_STATIC_DRAW);
    g.indices = kept;
    pending_bytes_ += kept.size() * 4u;
  }
  glBindVertexArray(vao_);
  ++pending_mesh_uploads_;
  return &g;
}

bool GlesTarget::FlatQuad(const Mesh& mesh, const GpuMesh& g, const glm::mat4& mvp, bool flip,
                          bool cull, glm::vec2* at, glm::vec4* clip) const {
  if (mesh.vertices.size() != 4 || g.indices.size() != 6) return false;
  for (std::size_t i = 0; i < 4; ++i) {
    const glm::vec4 p = mvp * glm::vec4(mesh.vertices[i], 1.0f);
    if (!(p.w > 1e-6f) || !(p.z > -p.w) || !(p.z < p.w)) return false;
    clip[i] = p;
    at[i] = {(p.x / p.w * 0.5f + 0.5f) * static_cast<float>(width_),
             (0.5f - p.y / p.w * 0.5f) * static_cast<float>(height_)};
  }
  auto twice_area = [&](std::uint32_t a, std::uint32_t b, std::uint32_t c) {
    return (at[b].x - at[a].x) * (at[c].y - at[a].y) - (at[b].y - at[a].y) * (at[c].x - at[a].x);
  };
  float tiles = 0;
  for (std::size_t t = 0; t < 6; t += 3) {
    const float a = twice_area(g.indices[t], g.indices[t + 1], g.indices[t + 2]);
    // Front faces run clockwise on screen, y down (a mirrored object's the other way).
    if (cull && (flip ? a > 0.0f : a < 0.0f)) return false;
    tiles += std::fabs(a);
  }
  // The corners in order round their centre; the two triangles must tile that quad exactly
  // (no overlap, no gap) for it to be what they paint.
  glm::vec2 round[4] = {at[0], at[1], at[2], at[3]};
  const glm::vec2 mid = (at[0] + at[1] + at[2] + at[3]) * 0.25f;
  std::sort(round, round + 4, [&](const glm::vec2& a, const glm::vec2& b) {
    return std::atan2(a.y - mid.y, a.x - mid.x) < std::atan2(b.y - mid.y, b.x - mid.x);
  });
  float hull = 0;
  for (int i = 0; i < 4; ++i) {
    const glm::vec2 a = round[i], b = round[(i + 1) % 4];
    hull += a.x * b.y - a.y * b.x;
  }
  return tiles > 0.0f && std::fabs(std::fabs(hull) - tiles) <= 1e-3f * tiles;
}

bool GlesTarget::CoversFrame(const Mesh& mesh, const GpuMesh& g, const glm::mat4& mvp, bool flip,
                             bool cull) const {
  // A backdrop: one flat quad taking in the whole frame.
  glm::vec2 at[4];
  glm::vec4 clip[4];
  if (!FlatQuad(mesh, g, mvp, flip, cull, at, clip)) return false;
  const glm::vec2 mid = (at[0] + at[1] + at[2] + at[3]) * 0.25f;
  std::sort(at, at + 4, [&](const glm::vec2& a, const glm::vec2& b) {
    return std::atan2(a.y - mid.y, a.x - mid.x) < std::atan2(b.y - mid.y, b.x - mid.x);
  });
  return CoversFrame(at, 4);
}

int GlesTarget::PlanGround(const MeshDraw& d, const GpuMesh& g, const Placed& p, bool cull) {
  const Mesh& mesh = *d.mesh;
  if (!p.ground || mesh.uvs.size() != 4) return -1;
  glm::vec2 at[4];
  glm::vec4 clip[4];
  if (!FlatQuad(mesh, g, d.mvp, d.flip, cull, at, clip)) return -1;
  // No perspective (every w the same) and one depth throughout: what the mesh program
  // interpolates is then the same at every pixel as across any part of the quad.
  const float depth = clip[0].z / clip[0].w;
  glm::dvec2 tex[4];
  for (int i = 0; i < 4; ++i) {
    if (std::fabs(clip[i].w - clip[0].w) > 1e-6f * clip[0].w) return -1;
    if (std::fabs(clip[i].z / clip[i].w - depth) > 1e-7f) return -1;
    // As the mesh program places it: rows from the top, then into the texture.
    glm::vec2 uv = mesh.uvs[static_cast<std::size_t>(i)] * d.uv_scale;
    uv.y = 1.0f - uv.y;
    const glm::vec2 placed =
        glm::vec2(p.u0, p.v0) + (uv + d.style.uv_offset) * glm::vec2(p.su, p.sv);
    tex[i] = {static_cast<double>(placed.x) * p.texels_w,
              static_cast<double>(placed.y) * p.texels_h};
  }
  // x from s alone and y from t alone, as lines through the corners.
  auto fit = [&](auto coord, auto texel, double& a, double& b) {
    int i = -1, j = -1;
    for (int k = 1; k < 4 && i < 0; ++k) {
      if (std::fabs(texel(k) - texel(0)) > 1e-6) {
        i = 0;
        j = k;
      }
    }
    if (i < 0) return false;
    b = (coord(j) - coord(i)) / (texel(j) - texel(i));
    a = coord(i) - b * texel(i);
    for (int k = 0; k < 4; ++k) {
      if (std::fabs(a + b * texel(k) - coord(k)) > 1e-3) return false;
    }
    return true;
  };
  GroundPlan plan;
  if (!fit([&](int k) { return static_cast<double>(at[k].x); }, [&](int k) { return tex[k].x; },
           plan.ax, plan.bx) ||
      !fit([&](int k) { return static_cast<double>(at[k].y); }, [&](int k) { return tex[k].y; },
           plan.ay, plan.by)) {
    return -1;
  }
  float x0 = at[0].x, x1 = at[0].x, y0 = at[0].y, y1 = at[0].y;
  for (const glm::vec2& c : at) {
    x0 = std::min(x0, c.x);
    x1 = std::max(x1, c.x);
    y0 = std::min(y0, c.y);
    y1 = std::max(y1, c.y);
  }
  plan.x0 = std::max(x0, 0.0f);
  plan.y0 = std::max(y0, 0.0f);
  plan.x1 = std::min(x1, static_cast<float>(width_));
  plan.y1 = std::min(y1, static_cast<float>(height_));
  if (!(plan.x1 > plan.x0) || !(plan.y1 > plan.y0)) return -1;
  plan.ground = p.ground;
  plan.texels_w = p.texels_w;
  plan.texels_h = p.texels_h;
  plan.wrap = p.repeat;
  plan.depth = depth;
  const float a = std::clamp(d.color.w, 0.0f, 1.0f);
  plan.color[0] = d.color.x * a;
  plan.color[1] = d.color.y * a;
  plan.color[2] = d.color.z * a;
  plan.color[3] = a;
  grounds_.push_back(plan);
  return static_cast<int>(grounds_.size()) - 1;
}

void GlesTarget::SplitGrounds() {
  // The most marks a backdrop is drawn in: a pattern of a few dozen marks repeated a few
  // times; past that it stays one textured quad.
  constexpr std::size_t kMostMarks = 512;
  grounds_split_ = 0;
  if (grounds_.empty()) return;
  const float sx = 2.0f / static_cast<float>(width_), sy = 2.0f / static_cast<float>(height_);
  for (std::size_t i = 0; i < commands_.size(); ++i) {
    if (commands_[i].kind != Command::kClear) continue;
    std::size_t b = i + 1;
    while (b < commands_.size() && commands_[b].kind == Command::kClearDepth) ++b;
    if (b >= commands_.size()) break;
    Command& c = commands_[b];
    // It paints every pixel after the clear, and its depth is nowhere needed: the clear's
    // colour and depth under the ground show the same.
    if (c.kind != Command::kMesh || c.ground < 0 || c.count != 1 || !c.covers || !c.state.opaque ||
        c.state.depth_test || c.state.depth_write || c.state.scissor.x1 > c.state.scissor.x0) {
      continue;
    }
    GroundPlan& g = grounds_[static_cast<std::size_t>(c.ground)];
    if (!LayOutMarks(*g.ground, g.texels_w, g.texels_h, g.wrap, g.ax, g.bx, g.ay, g.by, g.x0, g.y0,
                     g.x1, g.y1, kMostMarks, g.marks)) {
      continue;
    }
    // The ground as the mesh program shows it, its texel times the colour, rounded as a
    // fragment's colour is.
    const std::uint32_t t = g.ground->texel;
    auto channel = [&](int shift, float k) {
      const float v = static_cast<float>((t >> shift) & 0xffu) / 255.0f * k;
      return static_cast<std::uint32_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
    };
    g.clear = 0xff000000u | channel(16, g.color[0]) << 16 | channel(8, g.color[1]) << 8 |
              channel(0, g.color[2]);
    commands_[i].colour = g.clear;
    Command marks;
    marks.from_mesh = true;
    marks.state = c.state;
    marks.state.cull = false;  // (it faces the camera, or it would have no plan)
    marks.box = c.box;
    marks.first = static_cast<std::uint32_t>(indices_.size());
    for (const MarkRect& r : g.marks) {
      const auto base = static_cast<std::uint32_t>(vertices_.size());
      const float xs[4] = {r.x0, r.x1, r.x1, r.x0}, ys[4] = {r.y0, r.y0, r.y1, r.y1};
      const double ss[4] = {r.s0, r.s1, r.s1, r.s0}, ts[4] = {r.t0, r.t0, r.t1, r.t1};
      for (int k = 0; k < 4; ++k) {
        Vertex v;
        v.pos[0] = xs[k] * sx - 1.0f;
        v.pos[1] = 1.0f - ys[k] * sy;
        v.pos[2] = g.depth;
        v.pos[3] = 1.0f;
        std::memcpy(v.color, g.color, sizeof v.color);
        v.uv[0] = static_cast<float>(ss[k] / g.texels_w);
        v.uv[1] = static_cast<float>(ts[k] / g.texels_h);
        v.clamp[0] = v.clamp[1] = -1e9f;
        v.clamp[2] = v.clamp[3] = 1e9f;
        v.quad[0] = v.quad[1] = 0.0f;
        v.radial[0] = -1.0f;
        v.radial[1] = 0.0f;
        vertices_.push_back(v);
      }
      for (std::uint32_t k : {0u, 1u, 2u, 0u, 2u, 3u}) indices_.push_back(base + k);
    }
    marks.count = static_cast<std::uint32_t>(indices_.size()) - marks.first;
    mesh_triangles_ -= std::min<std::size_t>(mesh_triangles_, 2);
    g.split = true;
    ++grounds_split_;
    if (marks.count == 0) {
      commands_.erase(commands_.begin() + static_cast<std::ptrdiff_t>(b));
      continue;
    }
    // (Moved after the solid meshes in front of them, testing depth so that what those
    // hide is not shaded, the marks cost more than they save: pop-it's 8 s at 720 x 1280 went
    // from 28.2 to 28.9 G instructions.)
    commands_[b] = marks;
  }
}

void GlesTarget::DrawMesh(const MeshDraw& d) {
  if (!d.mesh || d.mesh->vertices.empty() || d.mesh->indices.size() < 3) return;
  const GpuMesh* g = Upload(*d.mesh);
  if (g->indices.empty()) return;

  // Its bounds on screen; a mesh wholly beyond one side of the view is not drawn.
  float x0 = 1e30f, y0 = 1e30f, x1 = -1e30f, y1 = -1e30f, z0 = 1e30f, z1 = -1e30f;
  bool anywhere = false, left = true, right = true, below = true, above = true, behind = true;
  for (int k = 0; k < 8; ++k) {
    const glm::vec4 corner((k & 1) ? g->hi[0] : g->lo[0], (k & 2) ? g->hi[1] : g->lo[1],
                           (k & 4) ? g->hi[2] : g->lo[2], 1.0f);
    const glm::vec4 p = d.mvp * corner;
    left = left && p.x < -p.w;
    right = right && p.x > p.w;
    below = below && p.y < -p.w;
    above = above && p.y > p.w;
    behind = behind && p.z < -p.w;
    if (!(p.w > 1e-6f)) {
      anywhere = true;
      continue;
    }
    const float x = (p.x / p.w * 0.5f + 0.5f) * static_cast<float>(width_);
    const float y = (0.5f - p.y / p.w * 0.5f) * static_cast<float>(height_);
    // (Depth over the box is a ratio of linear functions: it is widest at the corners.)
    z0 = std::min(z0, p.z / p.w);
    z1 = std::max(z1, p.z / p.w);
    x0 = std::min(x0, x);
    y0 = std::min(y0, y);
    x1 = std::max(x1, x);
    y1 = std::max(y1, y);
  }
  if (left || right || below || above || behind) return;

  const TriangleStyle& style = d.style;
  const Placed p = Place(style.texture, style.repeat);
  State s = StyleState(style, p);
  // Full alpha throughout (what rounds to 255 is full, as in the software raster).
  s.opaque = p.opaque && !style.additive && std::clamp(d.color.w, 0.0f, 1.0f) >= 254.5f / 255.0f;
  s.kind = KindOf(p, s.opaque, false);

  MeshCall m{};
  m.mesh = d.mesh;
  m.version = d.mesh->version;
  std::memcpy(m.mvp, glm::value_ptr(d.mvp), sizeof m.mvp);
  std::memcpy(m.model, glm::value_ptr(d.model), sizeof m.model);
  std::memcpy(m.normal, glm::value_ptr(d.normal), sizeof m.normal);
  std::memcpy(m.eye, glm::value_ptr(d.eye), sizeof m.eye);
  std::memcpy(m.light, glm::value_ptr(d.light), sizeof m.light);
  std::memcpy(m.color, glm::value_ptr(d.color), sizeof m.color);
  m.place[0] = p.u0;
  m.place[1] = p.v0;
  m.place[2] = p.su;
  m.place[3] = p.sv;
  std::memcpy(m.clamp, p.clamp, sizeof m.clamp);
  m.uv[0] = d.uv_scale.x;
  m.uv[1] = d.uv_scale.y;
  m.uv[2] = style.uv_offset.x;
  m.uv[3] = style.uv_offset.y;
  m.lit = d.lit && d.mesh->normals.size() == d.mesh->vertices.size() ? 1 : 0;
  m.textured = style.texture && !style.texture->empty() ? 1 : 0;
  m.flip = d.flip ? 1 : 0;
  const auto call = static_cast<std::uint32_t>(mesh_calls_.size());
  mesh_calls_.push_back(m);
  mesh_triangles_ += g->indices.size() / 3;

  Command c;
  c.kind = Command::kMesh;
  c.state = s;
  c.first = call;
  c.count = static_cast<std::uint32_t>(g->indices.size());
  c.z0 = anywhere ? -1e30f : z0;
  c.z1 = anywhere ? 1e30f : z1;
  c.covers = s.opaque && !anywhere && CoversFrame(*d.mesh, *g, d.mvp, d.flip, s.cull);
  c.box = CoveredBox(x0, y0, x1, y1, anywhere);
  if (s.opaque && !m.lit && m.textured && !anywhere) c.ground = PlanGround(d, *g, p, s.cull);
  commands_.push_back(c);

  Submission sub;
  sub.kind = Command::kMesh;
  sub.state = s;
  sub.v0 = call;
  sub.box = CoveredBox(x0, y0, x1, y1, anywhere);
  std::uint64_t h = 0x84222325cbf29ce4ull;
  const auto* words = reinterpret_cast<const std::uint32_t*>(&m);
  for (std::size_t i = 0; i < sizeof(MeshCall) / 4; ++i) {
    h ^= words[i];
    h *= 0x100000001b3ull;
  }
  sub.hash = h ^ (s.opaque ? 1u : 0u) ^ (std::uint64_t{s.kind} << 1);
  sub.ground = c.ground;
  subs_.push_back(sub);
}

bool GlesTarget::Batchable(const MeshCall& a, const MeshCall& b) {
  return a.mesh == b.mesh && a.version == b.version &&
         std::memcmp(a.eye, b.eye, sizeof a.eye) == 0 &&
         std::memcmp(a.light, b.light, sizeof a.light) == 0 &&
         std::memcmp(a.place, b.place, sizeof a.place) == 0 &&
         std::memcmp(a.clamp, b.clamp, sizeof a.clamp) == 0 &&
         std::memcmp(a.uv, b.uv, sizeof a.uv) == 0 && a.lit == b.lit && a.textured == b.textured &&
         a.flip == b.flip;
}

void GlesTarget::BatchMeshes() {
  instances_.clear();
  std::size_t out = 0;
  for (std::size_t i = 0; i < commands_.size(); ++i) {
    Command c = commands_[i];
    if (c.kind == Command::kMesh) {
      const MeshCall& m = mesh_calls_[c.first];
      Instance in;
      std::memcpy(in.mvp, m.mvp, sizeof in.mvp);
      std::memcpy(in.model, m.model, sizeof in.model);
      std::memcpy(in.normal, m.normal, sizeof in.normal);
      std::memcpy(in.color, m.color, sizeof in.color);
      instances_.push_back(in);
      if (out > 0) {
        Command& last = commands_[out - 1];
        // Instances are drawn in their order, so the copies keep the order they were given.
        if (last.kind == Command::kMesh && last.state == c.state &&
            Batchable(mesh_calls_[last.first], m)) {
          ++last.count;
          last.z0 = std::min(last.z0, c.z0);
          last.z1 = std::max(last.z1, c.z1);
          last.box = {std::min(last.box.x0, c.box.x0), std::min(last.box.y0, c.box.y0),
                      std::max(last.box.x1, c.box.x1), std::max(last.box.y1, c.box.y1)};
          last.covers = last.covers || c.covers;
          last.ground = -1;  // (copies are drawn as one)
          continue;
        }
      }
      c.count = 1;
      c.instance = static_cast<std::uint32_t>(instances_.size() - 1);
    }
    commands_[out++] = c;
  }
  commands_.resize(out);
  BackdropWithoutDepth();
  NearestFirst();
}

void GlesTarget::BackdropWithoutDepth() {
  // An opaque mesh that paints every pixel, first after a clear, passes its depth test
  // everywhere; and when every depth-tested draw after it (until the next clear) is a mesh
  // wholly nearer (a mesh, or triangles: sparks in front of it), the depth it writes decides
  // no test either. Drawn without depth then, it
  // shows the same, and a CPU rasteriser neither reads nor writes a screen of depth for it
  // (a fifth of pop-it's backdrop's shading, though the board now hides none of it).
  for (std::size_t i = 0; i < commands_.size(); ++i) {
    if (commands_[i].kind != Command::kClear && commands_[i].kind != Command::kClearDepth) continue;
    std::size_t b = i + 1;
    while (b < commands_.size() && commands_[b].kind == Command::kClearDepth) ++b;
    if (b >= commands_.size()) break;
    Command& back = commands_[b];
    if (back.kind != Command::kMesh || !back.covers || !back.state.opaque ||
        !back.state.depth_test || back.count != 1) {
      continue;
    }
    bool behind_all = true;
    for (std::size_t j = b + 1; j < commands_.size() && behind_all; ++j) {
      const Command& c = commands_[j];
      if (c.kind == Command::kClear || c.kind == Command::kClearDepth) break;
      if (c.state.depth_test) {
        behind_all = (c.kind == Command::kMesh || c.kind == Command::kDraw) && c.z1 < back.z0;
      }
    }
    // (GL writes no depth where it tests none: a backdrop something lies behind keeps both.)
    if (!behind_all) continue;
    back.state.depth_test = false;
    back.state.depth_write = false;
  }
}

void GlesTarget::NearestFirst() {
  // Solid meshes that test and write depth, one after another, show the same whichever
  // goes first, but for fragments of equal depth: one is moved before another only when it
  // lies wholly nearer. Drawn nearest first, what lies behind fails its depth test before
  // it is shaded (the background last, under the board).
  auto reorderable = [](const Command& c) {
    return c.kind == Command::kMesh && c.state.opaque && c.state.depth_test && c.state.depth_write;
  };
  for (std::size_t i = 1; i < commands_.size(); ++i) {
    if (!reorderable(commands_[i])) continue;
    for (std::size_t j = i;
         j > 0 && reorderable(commands_[j - 1]) && commands_[j].z1 < commands_[j - 1].z0; --j) {
      std::swap(commands_[j], commands_[j - 1]);
    }
  }
}

void GlesTarget::DrawMeshCall(const Command& c, int kind) {
  const MeshCall& m = mesh_calls_[c.first];
  const auto it = meshes_.find(static_cast<const Mesh*>(m.mesh));
  if (it == meshes_.end()) return;
  const GpuMesh& g = it->second;
  const MeshProgram& p = MeshProgramFor(kind);
  glUseProgram(p.id);
  glUniform3fv(p.eye, 1, m.eye);
  glUniform3fv(p.light, 1, m.light);
  glUniform4fv(p.place, 1, m.place);
  glUniform4fv(p.clamp, 1, m.clamp);
  glUniform4fv(p.uv, 1, m.uv);
  glUniform1i(p.lit, m.lit);
  glUniform1i(p.textured, m.textured);
  glBindVertexArray(g.vao);
  glBindBuffer(GL_ARRAY_BUFFER, instance_vbo_);
  const std::size_t base = std::size_t{c.instance} * sizeof(Instance);
  auto per_instance = [&](GLuint at, GLint n, std::size_t offset) {
    glVertexAttribPointer(at, n, GL_FLOAT, GL_FALSE, static_cast<GLsizei>(sizeof(Instance)),
                          reinterpret_cast<const void*>(base + offset));
  };
  for (GLuint i = 0; i < 4; ++i) {
    per_instance(kFirstInstanceAttribute + i, 4, offsetof(Instance, mvp) + i * 16);
    per_instance(kFirstInstanceAttribute + 4 + i, 4, offsetof(Instance, model) + i * 16);
  }
  for (GLuint i = 0; i < 3; ++i) {
    per_instance(kFirstInstanceAttribute + 8 + i, 3, offsetof(Instance, normal) + i * 12);
  }
  per_instance(kFirstInstanceAttribute + 11, 4, offsetof(Instance, color));
  // A mirrored object's triangles run the other way round on screen.
  if (m.flip) glFrontFace(GL_CCW);
  glDrawElementsInstanced(GL_TRIANGLES, static_cast<GLsizei>(g.indices.size()), GL_UNSIGNED_INT,
                          nullptr, static_cast<GLsizei>(c.count));
  if (m.flip) glFrontFace(GL_CW);
}

}  // namespace tb::frontend
