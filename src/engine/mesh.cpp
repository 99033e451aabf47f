/*
 * Derives vertex normals from the triangles and hands out mesh versions from one process-wide
 * counter.
 */
#include "engine/mesh.h"

#include <atomic>
#include <glm/geometric.hpp>

namespace tb {

void RecalculateNormals(std::span<const glm::vec3> vertices, std::span<const std::uint32_t> indices,
                        std::span<glm::vec3> normals) {
  for (auto& n : normals) n = glm::vec3(0.0f);
  // An incomplete last triangle is skipped: 7 indices make two triangles.
  for (std::size_t t = 0; t + 2 < indices.size(); t += 3) {
    const std::uint32_t a = indices[t], b = indices[t + 1], c = indices[t + 2];
    // Left unnormalised: its length is twice the triangle's area, which gives the weighting.
    const glm::vec3 face = glm::cross(vertices[b] - vertices[a], vertices[c] - vertices[a]);
    normals[a] += face;
    normals[b] += face;
    normals[c] += face;
  }
  for (auto& n : normals) {
    const float len2 = glm::dot(n, n);
    n = len2 > 0.0f ? n / std::sqrt(len2) : glm::vec3(0.0f);
  }
}

std::uint64_t Mesh::NextMeshVersion() {
  // Relaxed order suffices, as only uniqueness matters.
  static std::atomic<std::uint64_t> next{1};
  return next.fetch_add(1, std::memory_order_relaxed);
}

void Mesh::RecalculateNormals() {
  Touch();
  normals.resize(vertices.size());
  // Unqualified, the name would find this member instead.
  tb::RecalculateNormals(vertices, indices, normals);
}

}  // namespace tb
