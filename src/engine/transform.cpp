/*
 * Turns local poses into world poses and back, and keeps the parent and child links. Setters
 * change only local values and mark the subtree stale; the next world query rebuilds the cache,
 * parents first. World-space setters convert into the parent's space and then go through the local
 * ones.
 */
#include "engine/transform.h"

#include <algorithm>
#include <cmath>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtx/quaternion.hpp>

#include "engine/object.h"
#include "engine/world.h"

namespace tb {

glm::quat QuatFromEuler(const glm::vec3& degrees) {
  const glm::vec3 r = glm::radians(degrees);
  const glm::quat qx = glm::angleAxis(r.x, glm::vec3(1, 0, 0));
  const glm::quat qy = glm::angleAxis(r.y, glm::vec3(0, 1, 0));
  const glm::quat qz = glm::angleAxis(r.z, glm::vec3(0, 0, 1));
  // The rightmost factor acts first: z, then x, then y.
  return glm::normalize(qy * qx * qz);
}

// Other angles than those put in may come back for the same rotation, since x is read by asin and
// stays within 90 degrees of level: (100, 0, 0) returns as about (80, 180, 180).
glm::vec3 EulerFromQuat(const glm::quat& q) {
  // Inverse of qy * qx * qz: read the angles off the rotation matrix.
  const glm::mat3 m = glm::mat3_cast(glm::normalize(q));
  // m[col][row]; for R = Ry Rx Rz: R[2][1] (row 1, col 2) = -sin(x).
  const float sx = std::clamp(-m[2][1], -1.0f, 1.0f);
  float x = std::asin(sx);
  float y, z;
  if (std::abs(sx) < 0.9999f) {
    y = std::atan2(m[2][0], m[2][2]);
    z = std::atan2(m[0][1], m[1][1]);
  } else {
    // Gimbal lock: fold the roll into the yaw.
    y = std::atan2(-m[0][2], m[0][0]);
    // With x at 90 the matrix holds only y - z, so (90, 50, 20) comes back as about (90, 30, 0).
    z = 0.0f;
  }
  glm::vec3 deg = glm::degrees(glm::vec3(x, y, z));
  for (int i = 0; i < 3; ++i) {
    if (deg[i] < 0.0f) deg[i] += 360.0f;
    // Also catches a tiny negative angle that the line above rounded up to exactly 360, keeping
    // results in [0, 360).
    if (deg[i] >= 360.0f) deg[i] -= 360.0f;
  }
  return deg;
}

glm::mat4 Transform::LocalMatrix() const {
  glm::mat4 m = glm::translate(glm::mat4(1.0f), local_position_);
  m *= glm::mat4_cast(local_rotation_);
  m = glm::scale(m, local_scale_);
  return m;
}

void Transform::MarkStale() {
  if (stale_) return;  // and so is everything under it
  stale_ = true;
  // Counts steps from fresh to stale, so several moves between two queries raise it once.
  ++version_;
  for (Transform* c : children_) c->MarkStale();
}

void Transform::Rebuild() const {
  if (parent_) {
    // LocalToWorld brings the parent up to date first; the two lines below read its cached fields
    // directly and rely on that.
    world_ = parent_->LocalToWorld() * LocalMatrix();
    world_rotation_ = parent_->world_rotation_ * local_rotation_;
    world_scale_ = parent_->world_scale_ * local_scale_;
  } else {
    world_ = LocalMatrix();
    world_rotation_ = local_rotation_;
    world_scale_ = local_scale_;
  }
  stale_ = false;
  // The inverse is left to WorldToLocal, so poses that never need it don't pay for it.
  inverse_stale_ = true;
}

const glm::mat4& Transform::WorldToLocal() const {
  if (stale_) Rebuild();
  if (inverse_stale_) {
    inverse_ = glm::inverse(world_);
    inverse_stale_ = false;
  }
  return inverse_;
}

glm::vec3 Transform::position() const {
  if (!parent_) return local_position_;
  return glm::vec3(LocalToWorld()[3]);
}

void Transform::SetPosition(const glm::vec3& world) {
  SetLocalPosition(parent_ ? parent_->InverseTransformPoint(world) : world);
}

glm::quat Transform::rotation() const {
  if (stale_) Rebuild();
  return world_rotation_;
}

void Transform::SetRotation(const glm::quat& world) {
  // World rotation is parent * local, so the parent's inverse goes on the left.
  SetLocalRotation(parent_ ? glm::inverse(parent_->rotation()) * world : world);
}

glm::vec3 Transform::lossy_scale() const {
  if (stale_) Rebuild();
  return world_scale_;
}

glm::vec3 Transform::TransformPoint(const glm::vec3& local) const {
  return glm::vec3(LocalToWorld() * glm::vec4(local, 1.0f));
}

glm::vec3 Transform::InverseTransformPoint(const glm::vec3& world) const {
  return glm::vec3(WorldToLocal() * glm::vec4(world, 1.0f));
}

glm::vec3 Transform::TransformDirection(const glm::vec3& local) const {
  // Rotation only: neither position nor scale affects the result.
  return rotation() * local;
}

void Transform::SetParent(Transform* parent, bool world_position_stays) {
  if (parent == parent_) return;
  // Starting at the new parent itself also refuses parenting a transform to itself.
  for (Transform* p = parent; p; p = p->parent_) {
    if (p == this) return;  // would make a cycle
  }
  // The world pose is worked out only when it is to be kept: building a scene parents
  // thousands of fresh objects, none of which has a pose yet worth computing.
  glm::vec3 pos{0.0f}, scale{1.0f};
  glm::quat rot{1.0f, 0.0f, 0.0f, 0.0f};
  if (world_position_stays) {
    // Read before the links change, while the old parent still defines the pose.
    pos = position();
    rot = rotation();
    scale = lossy_scale();
  }
  if (parent_) {
    auto& sib = parent_->children_;
    sib.erase(std::remove(sib.begin(), sib.end(), this), sib.end());
  }
  parent_ = parent;
  if (parent_) parent_->children_.push_back(this);
  MarkStale();
  owner_.world().RefreshActive(owner_);
  if (world_position_stays) {
    SetPosition(pos);
    SetRotation(rot);
    const glm::vec3 ps = parent_ ? parent_->lossy_scale() : glm::vec3(1.0f);
    glm::vec3 local = scale;
    // A world scale of 6 under a parent scale of 2 gives a local 3. On an axis where the parent's
    // scale is 0 no local value could restore it, so the world value is stored undivided.
    for (int i = 0; i < 3; ++i) local[i] = ps[i] != 0.0f ? scale[i] / ps[i] : scale[i];
    SetLocalScale(local);
  }
}

// Roots have no sibling list here and all answer 0.
int Transform::SiblingIndex() const {
  if (!parent_) return 0;
  auto it = std::find(parent_->children_.begin(), parent_->children_.end(), this);
  return static_cast<int>(it - parent_->children_.begin());
}

}  // namespace tb
