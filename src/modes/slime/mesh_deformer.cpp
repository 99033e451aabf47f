/*
 * Connects a scene object to the spring simulation in DeformState. Start takes the mesh and builds
 * the state, AddDeformingForce changes velocities in it, and Update steps it and writes the result
 * to the mesh.
 */
#include "modes/slime/mesh_deformer.h"

#include "engine/log.h"
#include "engine/object.h"
#include "engine/registry.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "engine/world.h"

namespace toybox {

void MeshDeformer::Start() {
  auto* filter = object().GetComponent<tb::MeshFilter>();
  if (!filter || !filter->shared_mesh()) {
    world().log().Error("MeshDeformer: object \"" + object().name() +
                        "\" has no mesh filter with a mesh; it will not deform");
    // Leaving state_ empty is what turns Update and AddDeformingForce into no-ops for this object.
    return;
  }
  deformingMesh_ = &filter->OwnMesh();
  state_.emplace(*deformingMesh_);
}

void MeshDeformer::Update() {
  if (!state_) return;
  // Refreshed before the step that uses it; pushes use the value from the latest Update, or 1
  // before the first.
  uniformScale_ = transform().local_scale().x;
  state_->Step(world().delta_time(), springForce, damping, uniformScale_);
  state_->WriteTo(*deformingMesh_);
  deformingMesh_->Touch();
}

void MeshDeformer::AddDeformingForce(const glm::vec3& point, float force) {
  if (!state_) return;
  const glm::vec3 local = transform().InverseTransformPoint(point);
  state_->AddForce(local, force, world().delta_time(), uniformScale_);
}

void MeshDeformer::Register(tb::ComponentRegistry& r) {
  r.Add<MeshDeformer>(kTypeName)
      .Field("springForce", &MeshDeformer::springForce)
      .Field("damping", &MeshDeformer::damping);
}

}  // namespace toybox
