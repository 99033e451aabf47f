// The slime's per-vertex spring, laid out for the frame loop.
//
// A slime walks every vertex every frame: spring step, mesh write, normal recomputation. The
// state keeps rest positions, positions and velocities as separate x/y/z float arrays
// (aligned, padded to whole blocks) so the spring step and the push are plain vector loops.
//
// Normals are gathered, not scattered: a face pass writes every triangle's cross product into
// x/y/z face arrays, then each vertex sums the faces it uses (kept per vertex at set-up, in
// ascending triangle order) and normalises. Both passes look for runs: consecutive triangles
// whose corners are the previous triangle's corners plus one, and consecutive vertices whose
// faces are the previous vertex's faces plus one. A run is computed eight lanes at a time with
// contiguous loads; whatever is left goes one by one through the index lists. A mesh numbered
// row by row (MakeIcosphere) is almost all runs; any other mesh still gets the right result.
//
// The arithmetic is 32-bit and in the same order as the plain per-vertex version, so positions
// and velocities match it bit for bit; normals match tb::RecalculateNormals bit for bit too
// (same face products, same summation order, same division). Every buffer is allocated once,
// in the constructor.
#pragma once

#include <cstddef>
#include <cstdint>
#include <glm/vec3.hpp>
#include <memory>
#include <vector>

#include "engine/mesh.h"

namespace tb::slime {

class DeformState {
 public:
  // Rest and current positions = the mesh's vertices; velocities zero. A triangle with an
  // index outside the vertex array is left out of the normals.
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

  // Writes the current positions into mesh.vertices and their normals into mesh.normals
  // (both resized to the vertex count if they are not that size already).
  void WriteTo(Mesh& mesh);

  glm::vec3 Rest(std::size_t i) const { return {restX_[i], restY_[i], restZ_[i]}; }
  glm::vec3 Position(std::size_t i) const { return {posX_[i], posY_[i], posZ_[i]}; }
  glm::vec3 Velocity(std::size_t i) const { return {velX_[i], velY_[i], velZ_[i]}; }

 private:
  struct AlignedFree {
    void operator()(float* p) const;
  };

  // Triangles first .. end-1 have corners (a, b, c) + (t - first).
  struct FaceRun {
    std::uint32_t first, end, a, b, c;
  };
  // Vertices first .. end-1 use faces faces_[list + i] + (v - first), i < count.
  struct VertexRun {
    std::uint32_t first, end, list, count;
  };

  void ComputeFaces();
  void WriteNormals(Mesh& mesh);
  template <std::uint32_t kCount>
  void NormalLanes(std::uint32_t count, const std::uint32_t* list, std::uint32_t at,
                   glm::vec3* dst) const;
  void WritePositions(Mesh& mesh) const;

  std::size_t count_ = 0;                          // vertices of the mesh
  std::size_t padded_ = 0;                         // count_ rounded up to whole blocks
  std::unique_ptr<float[], AlignedFree> storage_;  // every float array below, one allocation
  float *restX_, *restY_, *restZ_;
  float *posX_, *posY_, *posZ_;
  float *velX_, *velY_, *velZ_;
  float *faceX_, *faceY_, *faceZ_;  // cross product of each triangle's edges

  std::vector<std::uint32_t> corners_;  // the mesh's indices
  std::vector<FaceRun> faceRuns_;
  std::vector<std::uint32_t> looseFaces_;        // triangles in no run
  std::vector<std::uint32_t> looseFaceCorners_;  // per group: kLanes each of a, b, c, triangle
  std::vector<std::uint32_t> faceStart_;         // vertex v uses faces_[faceStart_[v] .. [v + 1])
  std::vector<std::uint32_t> faces_;
  std::vector<VertexRun> vertexRuns_;
  std::vector<std::uint32_t> looseVertices_;  // vertices in no run
  // Loose vertices kLanes at a time, all with `count` faces: at looseVertexTable_[table] the
  // group's vertices, then their i-th faces for each i < count (kLanes entries each).
  struct LooseGroup {
    std::uint32_t count, table;
  };
  std::vector<LooseGroup> looseVertexGroups_;
  std::vector<std::uint32_t> looseVertexTable_;
};

}  // namespace tb::slime
