// Triangle meshes of the rendering model.
//
// A mesh is an asset: many mesh filters may share one. A filter that changes its vertices
// first takes its own instance (MeshFilter::OwnMesh), so the shared asset never changes.
#pragma once

#include <cstdint>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <span>
#include <string>
#include <vector>

namespace tb {

struct Mesh {
  std::string name;
  std::vector<glm::vec3> vertices;     // local space
  std::vector<glm::vec3> normals;      // unit length, one per vertex
  std::vector<glm::vec2> uvs;          // optional; empty or one per vertex
  std::vector<std::uint32_t> indices;  // three per triangle, counter-clockwise front faces
  // Changes whenever the arrays above may have changed (Touch), so that a renderer keeping a
  // copy on the GPU knows when to send it again. Numbers are never reused, not even by a mesh
  // made later at the same address.
  std::uint64_t version = NextMeshVersion();
  void Touch() { version = NextMeshVersion(); }
  static std::uint64_t NextMeshVersion();

  // Recomputes every normal: the sum of the (area-weighted) face normals of the triangles
  // that use the vertex, normalised. A vertex no triangle uses, or whose faces cancel out,
  // gets (0, 0, 0).
  void RecalculateNormals();
};

// The same normal rule on raw arrays, for code that keeps its own vertex layout.
void RecalculateNormals(std::span<const glm::vec3> vertices, std::span<const std::uint32_t> indices,
                        std::span<glm::vec3> normals);

}  // namespace tb
