/*
 * Builds a sphere by repeatedly splitting an icosahedron. The corners are first put on the unit
 * sphere, and each Subdivide pass replaces the index list and appends new unit-length midpoints.
 * The vertices are then renumbered, and only after that are positions, normals and uvs derived
 * from them, so the arrays share one numbering.
 */
#include "modes/slime/icosphere.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <unordered_map>
#include <utility>
#include <vector>

#include <glm/geometric.hpp>

namespace tb::slime {
namespace {

// Twelve corners of an icosahedron: three golden rectangles, one in each axis plane.
std::vector<glm::vec3> IcosahedronCorners() {
  // With t about 1.618 each corner lies about 1.902 from the centre, so MakeIcosphere normalizes
  // them before any splitting.
  const float t = std::numbers::phi_v<float>;
  return {{-1, t, 0},  {1, t, 0},  {-1, -t, 0}, {1, -t, 0}, {0, -1, t},  {0, 1, t},
          {0, -1, -t}, {0, 1, -t}, {t, 0, -1},  {t, 0, 1},  {-t, 0, -1}, {-t, 0, 1}};
}

// Three indices per face, 20 faces in all. They refer to the order of IcosahedronCorners, so the
// two lists must change together.
std::vector<std::uint32_t> IcosahedronFaces() {
  return {0, 11, 5,  0, 5,  1, 0, 1, 7, 0, 7,  10, 0, 10, 11, 1, 5, 9, 5, 11,
          4, 11, 10, 2, 10, 7, 6, 7, 1, 8, 3, 9,  4,  3, 4,  2, 3, 2, 6, 3, 6,
          8, 3,  8,  9, 4,  9, 5, 2, 4, 11, 6, 2,  10, 8, 6,  7, 9, 8, 1};
}

// Splits every triangle into four in place (triangle t becomes 4t .. 4t + 3), so the faces
// cut from one original face stay together in the index list.
void Subdivide(std::vector<glm::vec3>& vertices, std::vector<std::uint32_t>& indices) {
  std::unordered_map<std::uint64_t, std::uint32_t> midpoints;
  midpoints.reserve(indices.size());
  auto midpoint = [&](std::uint32_t a, std::uint32_t b) {
    // The smaller index goes in the high half, so edges (7, 3) and (3, 7) make the same key.
    // Neighbouring triangles thus share one midpoint instead of each adding its own.
    const std::uint64_t key = (std::uint64_t{std::min(a, b)} << 32) | std::max(a, b);
    // The vertex count before the push is the index the new midpoint will get; for a known edge
    // the stored index is kept.
    auto [it, added] = midpoints.try_emplace(key, static_cast<std::uint32_t>(vertices.size()));
    if (added) vertices.push_back(glm::normalize(vertices[a] + vertices[b]));
    return it->second;
  };
  std::vector<std::uint32_t> out;
  out.reserve(indices.size() * 4);
  for (std::size_t t = 0; t + 2 < indices.size(); t += 3) {
    const std::uint32_t a = indices[t], b = indices[t + 1], c = indices[t + 2];
    const std::uint32_t ab = midpoint(a, b), bc = midpoint(b, c), ca = midpoint(c, a);
    // Three corner triangles, then the middle one, each listed in the same turning direction as a,
    // b, c so that the faces keep their outward side.
    out.insert(out.end(), {a, ab, ca, ab, b, bc, ca, bc, c, ab, bc, ca});
  }
  indices = std::move(out);
}

// Renumbers the vertices in the order the index list first uses them.
void OrderVerticesByFirstUse(std::vector<glm::vec3>& vertices,
                             std::vector<std::uint32_t>& indices) {
  constexpr std::uint32_t kUnset = std::numeric_limits<std::uint32_t>::max();
  std::vector<std::uint32_t> renumber(vertices.size(), kUnset);
  std::vector<glm::vec3> ordered;
  ordered.reserve(vertices.size());
  for (auto& index : indices) {
    // An index list starting 0, 11, 5, 0, 5, 1 becomes 0, 1, 2, 0, 2, 3: a vertex gets the next
    // free number at its first use and keeps it.
    if (renumber[index] == kUnset) {
      renumber[index] = static_cast<std::uint32_t>(ordered.size());
      ordered.push_back(vertices[index]);
    }
    index = renumber[index];
  }
  vertices = std::move(ordered);
}

}  // namespace

Mesh MakeIcosphere(int subdivisions, float radius) {
  std::vector<glm::vec3> unit = IcosahedronCorners();
  for (auto& v : unit) v = glm::normalize(v);
  std::vector<std::uint32_t> indices = IcosahedronFaces();
  // The vertex count grows from 12 to 42 to 162 over the first two levels; the clamp bounds this
  // fourfold growth.
  for (int level = 0; level < std::clamp(subdivisions, 0, 9); ++level) Subdivide(unit, indices);
  OrderVerticesByFirstUse(unit, indices);

  Mesh mesh;
  mesh.name = "Icosphere" + std::to_string(subdivisions);
  mesh.vertices.reserve(unit.size());
  // On a unit sphere around the origin a point is its own outward normal.
  mesh.normals = unit;
  mesh.uvs.reserve(unit.size());
  constexpr float kPi = std::numbers::pi_v<float>;
  for (const glm::vec3& n : unit) {
    mesh.vertices.push_back(n * radius);
    const float u = 0.5f + std::atan2(n.z, n.x) / (2.0f * kPi);
    // Rounding can leave y slightly beyond 1, where asin would return NaN, hence the clamp. The
    // direction (1, 0, 0) maps to uv (0.5, 0.5), and y = 1 gives v = 1.
    const float v = 0.5f + std::asin(std::clamp(n.y, -1.0f, 1.0f)) / kPi;
    mesh.uvs.emplace_back(u, v);
  }
  mesh.indices = std::move(indices);
  return mesh;
}

}  // namespace tb::slime
