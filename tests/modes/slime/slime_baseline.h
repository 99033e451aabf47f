// The slime frame written the plain way: one array of 3-vectors per quantity, one vertex at a
// time, mesh written back and normals scattered from every triangle. The deform kernel's tests
// check it against this, and the benchmark measures it as the baseline.
#pragma once

#include <cmath>
#include <cstddef>
#include <glm/geometric.hpp>
#include <glm/vec3.hpp>
#include <vector>

#include "engine/mesh.h"

namespace tb::slime::testing {

struct BaselineDeformer {
  std::vector<glm::vec3> originalVertices;
  std::vector<glm::vec3> displacedVertices;
  std::vector<glm::vec3> vertexVelocities;

  explicit BaselineDeformer(const Mesh& mesh)
      : originalVertices(mesh.vertices),
        displacedVertices(mesh.vertices),
        vertexVelocities(mesh.vertices.size(), glm::vec3(0.0f)) {}

  void UpdateVertex(std::size_t i, float dt, float springForce, float damping, float s) {
    glm::vec3 velocity = vertexVelocities[i];
    const glm::vec3 displacement = (displacedVertices[i] - originalVertices[i]) * s;
    velocity = velocity - displacement * springForce * dt;
    velocity = velocity * (1.0f - damping * dt);
    vertexVelocities[i] = velocity;
    if (s != 0.0f) displacedVertices[i] = displacedVertices[i] + velocity * (dt / s);
  }

  void AddForceToVertex(std::size_t i, glm::vec3 point, float force, float dt, float s) {
    const glm::vec3 p = (displacedVertices[i] - point) * s;
    const float attenuated = force / (1.0f + glm::dot(p, p));
    const float length = glm::length(p);
    const glm::vec3 direction = length > 0.00001f ? p / length : glm::vec3(0.0f);
    vertexVelocities[i] = vertexVelocities[i] + direction * (attenuated * dt);
  }

  // One frame: spring step for every vertex, mesh write, normals.
  void Update(Mesh& mesh, float dt, float springForce, float damping, float s) {
    for (std::size_t i = 0; i < displacedVertices.size(); ++i)
      UpdateVertex(i, dt, springForce, damping, s);
    mesh.vertices = displacedVertices;
    mesh.RecalculateNormals();
  }

  void AddDeformingForce(glm::vec3 localPoint, float force, float dt, float s) {
    for (std::size_t i = 0; i < displacedVertices.size(); ++i)
      AddForceToVertex(i, localPoint, force, dt, s);
  }
};

}  // namespace tb::slime::testing
