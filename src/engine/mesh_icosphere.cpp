// The geodesic sphere of mesh_shapes.h, numbered row by row.
#include <algorithm>
#include <array>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <glm/geometric.hpp>
#include <numbers>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/mesh_shapes.h"

namespace tb {
namespace {

// Icosahedron corners: north pole, upper ring U0..U4, lower ring L0..L4 (Lk sits between Uk
// and Uk+1 in longitude), south pole.
constexpr int kNorth = 0, kSouth = 11;
constexpr int Upper(int k) {
  return 1 + (k % 5);
}
constexpr int Lower(int k) {
  return 6 + (k % 5);
}

std::array<glm::vec3, 12> Corners() {
  std::array<glm::vec3, 12> c;
  const float y = 1.0f / std::sqrt(5.0f), r = 2.0f / std::sqrt(5.0f);
  constexpr float kStep = 2.0f * std::numbers::pi_v<float> / 5.0f;
  c[kNorth] = {0.0f, 1.0f, 0.0f};
  c[kSouth] = {0.0f, -1.0f, 0.0f};
  for (int k = 0; k < 5; ++k) {
    c[Upper(k)] = {r * std::cos(kStep * k), y, r * std::sin(kStep * k)};
    c[Lower(k)] = {r * std::cos(kStep * (k + 0.5f)), -y, r * std::sin(kStep * (k + 0.5f))};
  }
  return c;
}

// A grid point as weights on icosahedron corners (summing to the grid side n), sorted by
// corner so that a point on a shared edge gets the same key from both faces.
struct GridPoint {
  std::array<int, 3> corner;
  std::array<int, 3> weight;

  std::uint64_t Key() const {
    std::array<std::pair<int, int>, 3> parts{
        {{corner[0], weight[0]}, {corner[1], weight[1]}, {corner[2], weight[2]}}};
    for (auto& p : parts)
      if (p.second == 0) p = {15, 0};
    std::sort(parts.begin(), parts.end());
    std::uint64_t key = 0;
    for (const auto& [c, w] : parts)
      key = (key << 14) | (std::uint64_t(c) << 10) | std::uint64_t(w);
    return key;
  }
};

// Strip k is two rhombi: (N, Uk, Lk, Uk+1) and (Uk+1, Lk, S, Lk+1). Grid coordinates a along
// N -> Uk (0..n) and b along N -> Uk+1 -> Lk+1 (0..2n).
GridPoint StripPoint(int k, int n, int a, int b) {
  if (b <= n) {
    if (a + b <= n) return {{kNorth, Upper(k), Upper(k + 1)}, {n - a - b, a, b}};
    return {{Upper(k), Lower(k), Upper(k + 1)}, {n - b, a + b - n, n - a}};
  }
  const int c = b - n;
  if (a + c <= n) return {{Upper(k + 1), Lower(k), Lower(k + 1)}, {n - a - c, a, c}};
  return {{Lower(k), kSouth, Lower(k + 1)}, {n - c, a + c - n, n - a}};
}

glm::vec3 Position(const GridPoint& p, const std::array<glm::vec3, 12>& corners) {
  // Summed in key order so a shared point comes out bit-identical from every face.
  std::array<int, 3> order{0, 1, 2};
  std::sort(order.begin(), order.end(), [&](int x, int y) { return p.corner[x] < p.corner[y]; });
  glm::vec3 sum(0.0f);
  for (int i : order) sum += corners[p.corner[i]] * float(p.weight[i]);
  return glm::normalize(sum);
}

}  // namespace

Mesh MakeIcosphere(float radius, int subdivisions) {
  const int k = std::clamp(subdivisions, 0, 7);
  const int n = 1 << k;
  const auto corners = Corners();

  // Strip k owns its points with a in 1..n and b in 0..2n-1; the poles belong to no strip.
  // Global row r (0..5n-1) lies in band m = r / n and holds strip m's row r - m*n, then strip
  // m-1's row r - (m-1)*n: 2n points, numbered left to right.
  std::unordered_map<std::uint64_t, std::uint32_t> index;
  std::vector<glm::vec3> unit;
  unit.reserve(std::size_t(10) * n * n + 2);
  auto add = [&](const GridPoint& p) {
    auto [it, added] = index.try_emplace(p.Key(), std::uint32_t(unit.size()));
    assert(added && "each grid point has one owner");
    (void)added;
    unit.push_back(Position(p, corners));
    (void)it;
  };
  for (int row = 0; row < 5 * n; ++row) {
    const int band = row / n;
    for (int side = 0; side < 2; ++side) {
      const int strip = (band - side + 5) % 5;
      const int b = row - band * n + side * n;
      for (int a = 1; a <= n; ++a) add(StripPoint(strip, n, a, b));
    }
  }
  add(GridPoint{{kNorth, 0, 0}, {n, 0, 0}});
  add(GridPoint{{kSouth, 0, 0}, {n, 0, 0}});

  // Triangles in the same row order: for each global row, the cells of its two halves, first
  // every lower triangle, then every upper one, each run left to right.
  std::vector<std::uint32_t> indices;
  indices.reserve(std::size_t(60) * n * n);
  auto at = [&](int strip, int a, int b) { return index.at(StripPoint(strip, n, a, b).Key()); };
  for (int row = 0; row < 5 * n; ++row) {
    const int band = row / n;
    for (int upper = 0; upper < 2; ++upper) {
      for (int side = 0; side < 2; ++side) {
        const int strip = (band - side + 5) % 5;
        const int b = row - band * n + side * n;
        for (int a = 0; a < n; ++a) {
          // Wound counter-clockwise seen from outside.
          if (upper == 0)
            indices.insert(indices.end(),
                           {at(strip, a, b), at(strip, a, b + 1), at(strip, a + 1, b)});
          else
            indices.insert(indices.end(),
                           {at(strip, a + 1, b), at(strip, a, b + 1), at(strip, a + 1, b + 1)});
        }
      }
    }
  }

  Mesh mesh;
  mesh.name = "Icosphere" + std::to_string(k);
  mesh.normals = unit;
  mesh.vertices.reserve(unit.size());
  mesh.uvs.reserve(unit.size());
  constexpr float kPi = std::numbers::pi_v<float>;
  for (const glm::vec3& d : unit) {
    mesh.vertices.push_back(d * radius);
    const float u = 0.5f + std::atan2(d.x, -d.z) / (2.0f * kPi);
    const float v = 0.5f + std::asin(std::clamp(d.y, -1.0f, 1.0f)) / kPi;
    mesh.uvs.emplace_back(u, v);
  }
  mesh.indices = std::move(indices);
  return mesh;
}

}  // namespace tb
