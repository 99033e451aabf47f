#include "engine/mesh_shapes.h"

#include <algorithm>
#include <cmath>
#include <glm/geometric.hpp>
#include <map>
#include <numbers>
#include <utility>
#include <vector>

namespace tb {

namespace {

constexpr float kPi = std::numbers::pi_v<float>;

// Winds every triangle so that its face normal agrees with its vertices' normals.
void OrientTriangles(Mesh& m) {
  for (std::size_t t = 0; t + 2 < m.indices.size(); t += 3) {
    const auto a = m.indices[t], b = m.indices[t + 1], c = m.indices[t + 2];
    const glm::vec3 face = glm::cross(m.vertices[b] - m.vertices[a], m.vertices[c] - m.vertices[a]);
    if (glm::dot(face, m.normals[a] + m.normals[b] + m.normals[c]) < 0.0f) {
      std::swap(m.indices[t + 1], m.indices[t + 2]);
    }
  }
}

std::uint32_t Add(Mesh& m, glm::vec3 p, glm::vec3 n, glm::vec2 uv) {
  m.vertices.push_back(p);
  m.normals.push_back(n);
  m.uvs.push_back(uv);
  return static_cast<std::uint32_t>(m.vertices.size() - 1);
}

void Quad(Mesh& m, std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d) {
  m.indices.insert(m.indices.end(), {a, b, c, a, c, d});
}

// Where a face grid's lines cross one axis, from 0 to 1.
using GridSteps = std::vector<float>;

GridSteps UniformSteps(int n) {
  GridSteps steps;
  for (int i = 0; i <= n; ++i) steps.push_back(static_cast<float>(i) / static_cast<float>(n));
  return steps;
}

// The lines of a uniform grid of `n` cells across an axis of half-extent `half` that carry a
// rounded box's shape: the ends, those on the rounding (within `radius` of an end) and the
// first flat one from each end, where the rounding's shading ends. The flat lines between,
// every vertex on them with the face's own normal, add nothing to the shape.
GridSteps RoundingSteps(int n, float half, float radius) {
  const GridSteps all = UniformSteps(n);
  const auto from_end = [&](float s) { return (1.0f - std::fabs(2.0f * s - 1.0f)) * half; };
  const float eps = 1e-5f * std::max(half, 1e-6f);
  std::size_t low = 0, high = all.size() - 1;
  while (low < all.size() && from_end(all[low]) <= radius + eps) ++low;
  while (high > 0 && from_end(all[high]) <= radius + eps) --high;
  GridSteps kept;
  for (std::size_t i = 0; i < all.size(); ++i) {
    if (i <= low || i >= high) kept.push_back(all[i]);
  }
  return kept;
}

// A face grid spanning origin + u * [-1, 1] + v * [-1, 1], its lines at `su` along u and `sv`
// along v.
void FaceGrid(Mesh& m, glm::vec3 origin, glm::vec3 u, glm::vec3 v, const GridSteps& su,
              const GridSteps& sv) {
  const std::uint32_t base = static_cast<std::uint32_t>(m.vertices.size());
  const glm::vec3 normal = glm::normalize(origin);
  for (float t : sv) {
    for (float s : su) {
      Add(m, origin + u * (2.0f * s - 1.0f) + v * (2.0f * t - 1.0f), normal, {s, t});
    }
  }
  const auto w = static_cast<std::uint32_t>(su.size());
  for (std::size_t j = 0; j + 1 < sv.size(); ++j) {
    for (std::size_t i = 0; i + 1 < su.size(); ++i) {
      const std::uint32_t a =
          base + static_cast<std::uint32_t>(j) * w + static_cast<std::uint32_t>(i);
      Quad(m, a, a + 1, a + 1 + w, a + w);
    }
  }
}

void FaceGrid(Mesh& m, glm::vec3 origin, glm::vec3 u, glm::vec3 v, int n) {
  const GridSteps steps = UniformSteps(n);
  FaceGrid(m, origin, u, v, steps, steps);
}

// The six faces of a box of half-extents `h`, `n` cells a side; with `rounding` >= 0 only the
// lines that shape corners of that radius (RoundingSteps).
void CubeFaces(Mesh& m, glm::vec3 h, int n, float rounding = -1.0f) {
  const auto face = [&](glm::vec3 origin, glm::vec3 u, glm::vec3 v) {
    if (rounding < 0.0f) return FaceGrid(m, origin, u, v, n);
    FaceGrid(m, origin, u, v, RoundingSteps(n, glm::length(u), rounding),
             RoundingSteps(n, glm::length(v), rounding));
  };
  face({h.x, 0, 0}, {0, 0, h.z}, {0, h.y, 0});
  face({-h.x, 0, 0}, {0, 0, -h.z}, {0, h.y, 0});
  face({0, h.y, 0}, {h.x, 0, 0}, {0, 0, h.z});
  face({0, -h.y, 0}, {h.x, 0, 0}, {0, 0, -h.z});
  face({0, 0, h.z}, {-h.x, 0, 0}, {0, h.y, 0});
  face({0, 0, -h.z}, {h.x, 0, 0}, {0, h.y, 0});
}

}  // namespace

Mesh MakeBox(glm::vec3 size) {
  Mesh m;
  CubeFaces(m, size * 0.5f, 1);
  OrientTriangles(m);
  return m;
}

Mesh MakeUvSphere(float radius, int segments, int rings) {
  segments = std::max(segments, 3);
  rings = std::max(rings, 2);
  Mesh m;
  for (int r = 0; r <= rings; ++r) {
    const float phi = kPi * static_cast<float>(r) / static_cast<float>(rings);  // from +y down
    for (int s = 0; s <= segments; ++s) {
      const float theta = 2.0f * kPi * static_cast<float>(s) / static_cast<float>(segments);
      const glm::vec3 n{std::sin(phi) * std::sin(theta), std::cos(phi),
                        -std::sin(phi) * std::cos(theta)};
      Add(m, n * radius, n,
          {static_cast<float>(s) / static_cast<float>(segments),
           1.0f - static_cast<float>(r) / static_cast<float>(rings)});
    }
  }
  const auto w = static_cast<std::uint32_t>(segments + 1);
  for (int r = 0; r < rings; ++r) {
    for (int s = 0; s < segments; ++s) {
      const std::uint32_t a = static_cast<std::uint32_t>(r) * w + static_cast<std::uint32_t>(s);
      if (r > 0) m.indices.insert(m.indices.end(), {a, a + 1, a + w});
      if (r < rings - 1) m.indices.insert(m.indices.end(), {a + 1, a + 1 + w, a + w});
    }
  }
  OrientTriangles(m);
  return m;
}

Mesh MakeCylinder(float radius, float height, int segments) {
  segments = std::max(segments, 3);
  Mesh m;
  const float h = height * 0.5f;
  const auto w = static_cast<std::uint32_t>(segments + 1);
  for (int s = 0; s <= segments; ++s) {
    const float a = 2.0f * kPi * static_cast<float>(s) / static_cast<float>(segments);
    const glm::vec3 n{std::sin(a), 0.0f, -std::cos(a)};
    const float u = static_cast<float>(s) / static_cast<float>(segments);
    Add(m, n * radius + glm::vec3(0, -h, 0), n, {u, 0.0f});
    Add(m, n * radius + glm::vec3(0, h, 0), n, {u, 1.0f});
  }
  for (std::uint32_t s = 0; s < static_cast<std::uint32_t>(segments); ++s) {
    Quad(m, 2 * s, 2 * s + 2, 2 * s + 3, 2 * s + 1);
  }
  (void)w;
  for (int cap = 0; cap < 2; ++cap) {
    const float y = cap == 0 ? -h : h;
    const glm::vec3 n{0.0f, cap == 0 ? -1.0f : 1.0f, 0.0f};
    const std::uint32_t centre = Add(m, {0, y, 0}, n, {0.5f, 0.5f});
    const std::uint32_t first = static_cast<std::uint32_t>(m.vertices.size());
    for (int s = 0; s <= segments; ++s) {
      const float a = 2.0f * kPi * static_cast<float>(s) / static_cast<float>(segments);
      Add(m, {std::sin(a) * radius, y, -std::cos(a) * radius}, n,
          {0.5f + 0.5f * std::sin(a), 0.5f - 0.5f * std::cos(a)});
    }
    for (std::uint32_t s = 0; s < static_cast<std::uint32_t>(segments); ++s) {
      m.indices.insert(m.indices.end(), {centre, first + s, first + s + 1});
    }
  }
  OrientTriangles(m);
  return m;
}

Mesh MakeRoundedBox(glm::vec3 size, float radius, int segments, bool flat_faces_whole) {
  const glm::vec3 h = size * 0.5f;
  radius = std::clamp(radius, 0.0f, std::min({h.x, h.y, h.z}));
  Mesh m;
  CubeFaces(m, h, std::max(2, segments * 2 + 1), flat_faces_whole ? radius : -1.0f);
  // Pull every grid vertex onto the box shrunk by the radius, then out along the offset.
  const glm::vec3 inner = h - glm::vec3(radius);
  for (std::size_t i = 0; i < m.vertices.size(); ++i) {
    const glm::vec3 p = m.vertices[i];
    const glm::vec3 c = glm::clamp(p, -inner, inner);
    const glm::vec3 d = p - c;
    const float len = glm::length(d);
    const glm::vec3 n = len > 1e-6f ? d / len : m.normals[i];
    m.vertices[i] = c + n * radius;
    m.normals[i] = radius > 0.0f ? n : m.normals[i];
  }
  OrientTriangles(m);
  return m;
}

Mesh MakePlane(glm::vec2 size, int segments) {
  segments = std::max(segments, 1);
  Mesh m;
  FaceGrid(m, {0, 0, 0}, {size.x * 0.5f, 0, 0}, {0, size.y * 0.5f, 0}, segments);
  for (auto& n : m.normals) n = {0.0f, 0.0f, -1.0f};
  OrientTriangles(m);
  return m;
}

Mesh MakeBubble(float radius, int segments, int rings) {
  segments = std::max(segments, 3);
  rings = std::max(rings, 1);
  Mesh m;
  // Ring 0 is the top of the dome (z = -radius), the last ring the rim on z = 0.
  for (int r = 0; r <= rings; ++r) {
    const float phi = 0.5f * kPi * static_cast<float>(r) / static_cast<float>(rings);
    for (int s = 0; s <= segments; ++s) {
      const float a = 2.0f * kPi * static_cast<float>(s) / static_cast<float>(segments);
      const glm::vec3 n{std::sin(phi) * std::cos(a), std::sin(phi) * std::sin(a), -std::cos(phi)};
      Add(m, n * radius, n, {0.5f + 0.5f * n.x, 0.5f + 0.5f * n.y});
    }
  }
  const auto w = static_cast<std::uint32_t>(segments + 1);
  for (int r = 0; r < rings; ++r) {
    for (int s = 0; s < segments; ++s) {
      const std::uint32_t a = static_cast<std::uint32_t>(r) * w + static_cast<std::uint32_t>(s);
      if (r > 0) m.indices.insert(m.indices.end(), {a, a + 1, a + w});
      m.indices.insert(m.indices.end(), {a + 1, a + 1 + w, a + w});
    }
  }
  OrientTriangles(m);
  return m;
}

Mesh MakeDisc(float radius, int segments) {
  segments = std::max(segments, 3);
  Mesh m;
  const glm::vec3 n{0.0f, 0.0f, -1.0f};
  const std::uint32_t centre = Add(m, {0, 0, 0}, n, {0.5f, 0.5f});
  for (int s = 0; s <= segments; ++s) {
    const float a = 2.0f * kPi * static_cast<float>(s) / static_cast<float>(segments);
    Add(m, {std::cos(a) * radius, std::sin(a) * radius, 0.0f}, n,
        {0.5f + 0.5f * std::cos(a), 0.5f + 0.5f * std::sin(a)});
  }
  for (std::uint32_t s = 1; s <= static_cast<std::uint32_t>(segments); ++s) {
    m.indices.insert(m.indices.end(), {centre, s, s + 1});
  }
  OrientTriangles(m);
  return m;
}

namespace {

constexpr int kFewestSegments = 8;
// How far (pixels) a level's outline may stray inside the true circle.
constexpr float kOutlineTolerance = 0.5f;
// The largest rounded box (pixels across) drawn with its flat faces whole.
constexpr float kWholeFlatFacesUpTo = 1024.0f;

bool HasDetailLevels(MeshDesc::Shape s) {
  using S = MeshDesc::Shape;
  return s == S::Sphere || s == S::Icosphere || s == S::Bubble || s == S::Cylinder ||
         s == S::Disc || s == S::RoundedBox;
}

// Segments around the outline: an icosphere's equator has five edges per side of its grid.
int SegmentsAround(const MeshDesc& d) {
  if (d.shape == MeshDesc::Shape::Icosphere) return 5 << std::clamp(d.subdivisions, 0, 7);
  return d.segments;
}

}  // namespace

MeshDesc MeshDetail(const MeshDesc& desc, int level) {
  level = std::clamp(level, 0, kMeshDetailLevels - 1);
  if (level == 0 || !HasDetailLevels(desc.shape)) return desc;
  MeshDesc d = desc;
  if (d.shape == MeshDesc::Shape::RoundedBox) {
    d.detail = 1;
    return d;
  }
  d.detail = level;
  if (d.shape == MeshDesc::Shape::Icosphere) {
    d.subdivisions = std::max(std::min(desc.subdivisions, 1), desc.subdivisions - level);
    return d;
  }
  const int fewest = std::min(desc.segments, kFewestSegments);
  const float share = std::pow(0.5f, 0.5f * static_cast<float>(level));
  d.segments = std::max(fewest, static_cast<int>(std::lround(desc.segments * share)));
  const float ring_share = static_cast<float>(d.segments) / static_cast<float>(desc.segments);
  d.rings =
      std::max(std::min(desc.rings, 2), static_cast<int>(std::lround(desc.rings * ring_share)));
  return d;
}

int MeshDetailFor(const MeshDesc& desc, float pixels_per_unit) {
  if (!HasDetailLevels(desc.shape) || !(pixels_per_unit < 1e6f)) return 0;
  if (desc.shape == MeshDesc::Shape::RoundedBox) {
    // Its flat middles left whole look the same (the shape is kept, and per-vertex lighting
    // across a flat face barely changes), but on a box larger than a screen or so, whose grid
    // still samples a highlight.
    const float across = std::max({desc.size.x, desc.size.y, desc.size.z}) * pixels_per_unit;
    return across <= kWholeFlatFacesUpTo ? 1 : 0;
  }
  const float radius = std::fabs(desc.radius) * std::max(pixels_per_unit, 0.0f);
  // A circle of radius r drawn as n segments strays r * (1 - cos(pi / n)) inside at most.
  const float needed =
      radius <= kOutlineTolerance ? 3.0f : kPi / std::acos(1.0f - kOutlineTolerance / radius);
  int level = 0;
  MeshDesc finer = desc;
  for (int l = 1; l < kMeshDetailLevels; ++l) {
    const MeshDesc d = MeshDetail(desc, l);
    const bool same = d.segments == finer.segments && d.rings == finer.rings &&
                      d.subdivisions == finer.subdivisions;
    if (same || static_cast<float>(SegmentsAround(d)) < needed) break;
    level = l;
    finer = d;
  }
  return level;
}

Mesh MakeMesh(const MeshDesc& d) {
  Mesh m;
  switch (d.shape) {
    case MeshDesc::Shape::Box:
      m = MakeBox(d.size);
      break;
    case MeshDesc::Shape::Sphere:
      m = MakeUvSphere(d.radius, d.segments, d.rings);
      break;
    case MeshDesc::Shape::Icosphere:
      m = MakeIcosphere(d.radius, d.subdivisions);
      break;
    case MeshDesc::Shape::Cylinder:
      m = MakeCylinder(d.radius, d.height, d.segments);
      break;
    case MeshDesc::Shape::RoundedBox:
      m = MakeRoundedBox(d.size, d.radius, d.segments, d.detail > 0);
      break;
    case MeshDesc::Shape::Plane:
      m = MakePlane(glm::vec2(d.size), d.segments);
      break;
    case MeshDesc::Shape::Bubble:
      m = MakeBubble(d.radius, d.segments, d.rings);
      break;
    case MeshDesc::Shape::Disc:
      m = MakeDisc(d.radius, d.segments);
      break;
  }
  m.name = d.name;
  return m;
}

}  // namespace tb
