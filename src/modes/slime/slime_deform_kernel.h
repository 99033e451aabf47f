// The slime's per-vertex spring, laid out for the frame loop.
//
// A slime walks every vertex every frame: spring step, mesh write, normal recomputation. The
// state keeps rest positions, positions and velocities as separate x/y/z float arrays
// (aligned, padded to whole blocks of kBlock vertices) so the spring step and the push run as
// plain vector loops. Normals are gathered, not scattered: each vertex keeps its incident
// triangles as a fan of neighbours, and sums the cross products of consecutive neighbour
// edges. Every buffer is allocated once, in the constructor.
//
// The arithmetic is 32-bit and in the same order as the plain per-vertex version (see
// Step and AddForce), so positions and velocities match it bit for bit; normals match
// tb::RecalculateNormals up to the rounding of a different summation order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include <glm/vec3.hpp>

#include "engine/mesh.h"

namespace tb::slime {

class DeformState {
 public:
  // Vertices are processed in blocks of this many; arrays are padded to whole blocks.
  static constexpr std::size_t kBlock = 8;

  // Rest and current positions = the mesh's vertices; velocities zero. The triangles give the
  // normal fans; a triangle with an index outside the vertex array is ignored.
  explicit DeformState(const Mesh& mesh);

  std::size_t VertexCount() const { return count_; }

  // One spring step for every vertex, in local space:
  //   d = (pos - rest) * s;  vel = vel - d * springForce * dt;  vel = vel * (1 - damping * dt);
  //   pos = pos + vel * (dt / s).
  // The damping factor is used as computed, so a frame longer than 1 / damping reverses the
  // velocity. With s == 0 the position step would divide by zero and fill the slime with
  // NaN; it is skipped for that frame (velocities still update).
  void Step(float dt, float springForce, float damping, float uniformScale);

  // A push away from `localPoint` for every vertex, changing only velocities:
  //   p = (pos - localPoint) * s;  a = force / (1 + |p|^2);  u = p / |p|, or zero when
  //   |p| <= 0.00001;  vel = vel + u * (a * dt).
  void AddForce(glm::vec3 localPoint, float force, float dt, float uniformScale);

  // Writes the current positions into mesh.vertices and their normals into mesh.normals.
  // The mesh must have the vertex count this state was built from (both arrays are resized
  // only if they are not already that size).
  void WriteTo(Mesh& mesh);

  glm::vec3 Rest(std::size_t i) const { return {restX_[i], restY_[i], restZ_[i]}; }
  glm::vec3 Position(std::size_t i) const { return {posX_[i], posY_[i], posZ_[i]}; }
  glm::vec3 Velocity(std::size_t i) const { return {velX_[i], velY_[i], velZ_[i]}; }

 private:
  struct AlignedFree {
    void operator()(float* p) const;
  };
  using Floats = std::unique_ptr<float[], AlignedFree>;

  void ComputeNormals();

  std::size_t count_ = 0;   // vertices of the mesh
  std::size_t padded_ = 0;  // count_ rounded up to whole blocks
  Floats storage_;          // the twelve arrays below, one allocation
  float* restX_ = nullptr;
  float* restY_ = nullptr;
  float* restZ_ = nullptr;
  float* posX_ = nullptr;
  float* posY_ = nullptr;
  float* posZ_ = nullptr;
  float* velX_ = nullptr;
  float* velY_ = nullptr;
  float* velZ_ = nullptr;
  float* normalX_ = nullptr;
  float* normalY_ = nullptr;
  float* normalZ_ = nullptr;

  // Normal fans, sliced by block: block b owns rows fanStart_[b] .. fanStart_[b + 1]; row r
  // holds one neighbour index per vertex of the block at fan_[r * kBlock + lane]. The face
  // between consecutive rows r - 1 and r adds cross(n[r-1] - v, n[r] - v) to v's normal. A
  // vertex's own index separates its separate fans and pads short ones (it adds zero).
  std::vector<std::uint32_t> fanStart_;
  std::vector<std::uint32_t> fan_;
};

}  // namespace tb::slime
