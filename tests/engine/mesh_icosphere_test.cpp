/*
 * Checks generated icospheres by counting and by geometry. The first test compares array sizes at
 * several subdivision levels; the second walks one sphere's vertices and triangles to show that it
 * lies on its radius, faces outward and has no gaps.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <glm/geometric.hpp>
#include <map>
#include <utility>

#include "engine/mesh_shapes.h"

namespace tb {
namespace {

TEST(Icosphere, VertexAndTriangleCountsPerSubdivision) {
  // Each subdivision splits a triangle in four, giving 10 * 4^n + 2 vertices: 12 at level 0, 42 at
  // 1, 163842 at 7.
  const struct {
    int subdivisions;
    std::size_t vertices;
  } cases[] = {{0, 12}, {1, 42}, {4, 2562}, {7, 163842}};
  for (const auto& c : cases) {
    const Mesh mesh = MakeIcosphere(1.0f, c.subdivisions);
    EXPECT_EQ(mesh.vertices.size(), c.vertices) << c.subdivisions;
    EXPECT_EQ(mesh.normals.size(), c.vertices);
    EXPECT_EQ(mesh.uvs.size(), c.vertices);
    // A closed surface of shared vertices: V - E + F = 2 with E = 3F / 2, so F = 2V - 4.
    EXPECT_EQ(mesh.indices.size(), 3 * (2 * c.vertices - 4)) << c.subdivisions;
  }
}

TEST(Icosphere, ClosedOutwardFacingSurfaceOnTheRadius) {
  const float radius = 2.5f;
  const Mesh mesh = MakeIcosphere(radius, 3);
  for (std::size_t i = 0; i < mesh.vertices.size(); ++i) {
    EXPECT_NEAR(glm::length(mesh.vertices[i]), radius, 1e-5f);
    EXPECT_NEAR(glm::dot(mesh.normals[i], mesh.vertices[i] / radius), 1.0f, 1e-5f);
    EXPECT_GE(mesh.uvs[i].x, 0.0f);
    EXPECT_LE(mesh.uvs[i].x, 1.0f);
    EXPECT_GE(mesh.uvs[i].y, 0.0f);
    EXPECT_LE(mesh.uvs[i].y, 1.0f);
  }
  // Every directed edge appears once and its reverse once: no holes, consistent winding.
  std::map<std::pair<std::uint32_t, std::uint32_t>, int> edges;
  for (std::size_t t = 0; t < mesh.indices.size(); t += 3) {
    const glm::vec3 a = mesh.vertices[mesh.indices[t]], b = mesh.vertices[mesh.indices[t + 1]],
                    c = mesh.vertices[mesh.indices[t + 2]];
    // The sphere is centred on the origin, so a + b + c points outward through the triangle's
    // middle; a positive dot product means the winding faces the same way.
    EXPECT_GT(glm::dot(glm::cross(b - a, c - a), a + b + c), 0.0f) << "triangle " << t / 3;
    for (int k = 0; k < 3; ++k) ++edges[{mesh.indices[t + k], mesh.indices[t + (k + 1) % 3]}];
  }
  // A missing triangle would leave an edge without its reverse; a flipped one would use some
  // directed edge twice.
  for (const auto& [edge, uses] : edges) {
    EXPECT_EQ(uses, 1);
    EXPECT_EQ(edges.count({edge.second, edge.first}), 1u);
  }
}

}  // namespace
}  // namespace tb
