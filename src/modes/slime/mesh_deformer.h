// A slime's soft body: every vertex of the object's mesh hangs on a damped spring to its rest
// position, and a push (from MeshDeformerInput) sets the vertices near the finger moving.
//
// Set-up, once before the first frame: the object's MeshFilter gives this component its own
// instance of the shared mesh (other objects showing the same asset are left alone); its
// vertices are the rest positions and the starting positions, velocities start at zero.
// Every frame the spring step runs for every vertex, the positions go back into the mesh
// and its normals are recomputed. The object's collider is never changed: ray casts keep
// meeting the undeformed shape.
//
// Scale: the object's x scale stands for its scale on every axis. An x scale of 0 would
// divide by zero in the position step and fill the mesh with NaN; that frame's position step
// is skipped instead (the velocities still update), so the slime holds its shape.
#pragma once

#include <cstddef>
#include <glm/vec3.hpp>
#include <optional>

#include "engine/component.h"
#include "modes/slime/slime_deform_kernel.h"

namespace tb {
class ComponentRegistry;
struct Mesh;
}  // namespace tb

namespace toybox {

class MeshDeformer : public tb::Component {
 public:
  static constexpr const char* kTypeName = "MeshDeformer";
  static void Register(tb::ComponentRegistry& r);

  MeshDeformer() = default;
  // A copy keeps the editor-set values and sets itself up afresh before its first frame.
  MeshDeformer(const MeshDeformer& other)
      : Component(other), springForce(other.springForce), damping(other.damping) {}

  float springForce = 20.0f;  // spring stiffness pulling each vertex back to rest, per second
  float damping = 5.0f;       // share of the velocity removed per second

  // Pushes every vertex away from `point` (world space): only velocities change, by
  // force / (1 + d^2) x frame time along the direction from the point, d being the vertex's
  // scaled distance from it. A vertex on the point itself gets no push. Does nothing before
  // set-up.
  void AddDeformingForce(const glm::vec3& point, float force);

  // --- State, for tests and tools ---
  bool set_up() const { return state_.has_value(); }
  std::size_t vertex_count() const { return state_ ? state_->VertexCount() : 0; }
  glm::vec3 original_vertex(std::size_t i) const { return state_->Rest(i); }
  glm::vec3 displaced_vertex(std::size_t i) const { return state_->Position(i); }
  glm::vec3 vertex_velocity(std::size_t i) const { return state_->Velocity(i); }
  float uniform_scale() const { return uniformScale_; }
  // The mesh this component drives (its object's own instance), null before set-up.
  const tb::Mesh* deforming_mesh() const { return deformingMesh_; }

 protected:
  void Start() override;
  void Update() override;

 private:
  tb::Mesh* deformingMesh_ = nullptr;  // owned by the object's MeshFilter
  // Rest positions, positions and velocities of every vertex, local space.
  std::optional<tb::slime::DeformState> state_;
  float uniformScale_ = 1.0f;  // the object's x scale, refreshed every frame
};

}  // namespace toybox
