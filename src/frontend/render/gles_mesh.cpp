// The GPU renderer's meshes: each in a vertex and an index buffer of its own, sent when the
// mesh's version changes (the slime's deformed mesh every frame, in place), and drawn with
// the mesh program, which places and lights every vertex.
#include <GLES3/gl3.h>

#include <algorithm>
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

bool GlesTarget::CoversFrame(const Mesh& mesh, const GpuMesh& g, const glm::mat4& mvp, bool flip,
                             bool cull) const {
  // A backdrop: one flat quad, two triangles, wholly between the near and far planes (so no
  // corner is clipped away), facing the camera where back faces are culled, and taking in
  // the whole frame.
  if (mesh.vertices.size() != 4 || g.indices.size() != 6) return false;
  glm::vec2 at[4];
  for (std::size_t i = 0; i < 4; ++i) {
    const glm::vec4 p = mvp * glm::vec4(mesh.vertices[i], 1.0f);
    if (!(p.w > 1e-6f) || !(p.z > -p.w) || !(p.z < p.w)) return false;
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
  const glm::vec2 mid = (at[0] + at[1] + at[2] + at[3]) * 0.25f;
  std::sort(at, at + 4, [&](const glm::vec2& a, const glm::vec2& b) {
    return std::atan2(a.y - mid.y, a.x - mid.x) < std::atan2(b.y - mid.y, b.x - mid.x);
  });
  float hull = 0;
  for (int i = 0; i < 4; ++i) {
    const glm::vec2 a = at[i], b = at[(i + 1) % 4];
    hull += a.x * b.y - a.y * b.x;
  }
  if (std::fabs(std::fabs(hull) - tiles) > 1e-3f * tiles) return false;
  return CoversFrame(at, 4);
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
  // wholly nearer, the depth it writes decides no test either. Drawn without depth then, it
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
      if (c.state.depth_test) behind_all = c.kind == Command::kMesh && c.z1 < back.z0;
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
