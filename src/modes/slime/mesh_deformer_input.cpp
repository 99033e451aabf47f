/*
 * While the pointer is held, casts a ray from the main camera each frame and pushes the
 * MeshDeformer on the object it hits. No camera, no hit or no deformer ends the frame's work
 * quietly.
 */
#include "modes/slime/mesh_deformer_input.h"

#include "engine/camera.h"
#include "engine/input.h"
#include "engine/object.h"
#include "engine/physics.h"
#include "engine/registry.h"
#include "engine/world.h"
#include "modes/slime/mesh_deformer.h"

namespace toybox {

void MeshDeformerInput::Update() {
  if (!world().input().held()) return;
  HandleInput();
}

void MeshDeformerInput::HandleInput() {
  tb::Camera* camera = tb::Camera::Main(world());
  if (!camera) return;
  const tb::Ray ray = camera->ScreenPointToRay(world().input().position());
  const auto hit = tb::Physics::Raycast(world(), ray);
  if (!hit) return;
  auto* deformer = hit->collider->object().GetComponent<MeshDeformer>();
  if (!deformer) return;
  // Moves the push point off the surface along its normal: with an offset of 0.1, a hit at y = 1
  // on an upward face pushes from y = 1.1, so a positive force presses the surface inward.
  const glm::vec3 point = hit->point + hit->normal * forceOffset;
  deformer->AddDeformingForce(point, force);
}

void MeshDeformerInput::Register(tb::ComponentRegistry& r) {
  r.Add<MeshDeformerInput>(kTypeName)
      .Field("force", &MeshDeformerInput::force)
      .Field("forceOffset", &MeshDeformerInput::forceOffset);
}

}  // namespace toybox
