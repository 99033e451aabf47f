// Position, rotation and scale of an object relative to its parent.
//
// The world pose (matrix, rotation, lossy scale) is cached: a change to the local pose or the
// parent marks this transform and everything under it stale, and the next query rebuilds it
// from the parent's (itself rebuilt first when stale). A stale transform's children are
// always stale too, so marking stops at the first one already marked. version() moves on
// whenever the world pose may have changed, so caches built on it (collider bounds) can tell
// when to rebuild.
//
// Conventions: x right, y up, z forward (away from the viewer). Euler angles are in degrees
// and apply z first, then x, then y (so yaw is outermost), as scene editors of this kind of
// game write them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <glm/gtc/quaternion.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>
#include <vector>

#include "engine/small_pool.h"

namespace tb {

class GameObject;

glm::quat QuatFromEuler(const glm::vec3& degrees);
glm::vec3 EulerFromQuat(const glm::quat& q);

class Transform {
 public:
  explicit Transform(GameObject& owner) : owner_(owner) {}
  Transform(const Transform&) = delete;
  Transform& operator=(const Transform&) = delete;

  GameObject& object() const { return owner_; }

  const glm::vec3& local_position() const { return local_position_; }
  void SetLocalPosition(const glm::vec3& p) {
    // Already stale: nothing to mark, and no need to compare.
    if (!stale_ && !(p == local_position_)) MarkStale();
    local_position_ = p;  // even when equal: keeps the sign of a zero as given
  }
  const glm::quat& local_rotation() const { return local_rotation_; }
  void SetLocalRotation(const glm::quat& q) {
    // Already stale: nothing to mark, and no need to compare.
    if (!stale_ && !(q == local_rotation_)) MarkStale();
    local_rotation_ = q;  // even when equal: keeps the sign of a zero as given
  }
  const glm::vec3& local_scale() const { return local_scale_; }
  void SetLocalScale(const glm::vec3& s) {
    // Already stale: nothing to mark, and no need to compare.
    if (!stale_ && !(s == local_scale_)) MarkStale();
    local_scale_ = s;  // even when equal: keeps the sign of a zero as given
  }
  glm::vec3 local_euler_angles() const { return EulerFromQuat(local_rotation_); }
  void SetLocalEulerAngles(const glm::vec3& degrees) { SetLocalRotation(QuatFromEuler(degrees)); }

  glm::vec3 position() const;
  void SetPosition(const glm::vec3& world);
  glm::quat rotation() const;
  void SetRotation(const glm::quat& world);
  glm::vec3 euler_angles() const { return EulerFromQuat(rotation()); }
  void SetEulerAngles(const glm::vec3& degrees) { SetRotation(QuatFromEuler(degrees)); }
  // Product of the scales up the chain (exact without rotated non-uniform parents).
  glm::vec3 lossy_scale() const;

  glm::mat4 LocalMatrix() const;
  const glm::mat4& LocalToWorld() const {
    if (stale_) Rebuild();
    return world_;
  }
  const glm::mat4& WorldToLocal() const;
  glm::vec3 TransformPoint(const glm::vec3& local) const;
  glm::vec3 InverseTransformPoint(const glm::vec3& world) const;
  glm::vec3 TransformDirection(const glm::vec3& local) const;

  Transform* parent() const { return parent_; }
  std::size_t child_count() const { return children_.size(); }
  Transform* child(std::size_t i) const { return i < children_.size() ? children_[i] : nullptr; }
  const small_pool::Vector<Transform*>& children() const { return children_; }
  // Re-parents; with `world_position_stays` the world pose is kept, else the local one.
  void SetParent(Transform* parent, bool world_position_stays = true);
  int SiblingIndex() const;

  // Moves on each time the world pose may have changed (this transform or an ancestor moved,
  // or the parent changed); never 0. Reading it brings the cached pose up to date, so the
  // next change is sure to move it on.
  std::uint64_t version() const {
    if (stale_) Rebuild();
    return version_;
  }

 private:
  friend class World;
  friend class SceneBuilder;
  void MarkStale();
  void Rebuild() const;

  // What a move reads and writes comes first, in one cache line: a frame that moves a
  // thousand objects touches nothing else of theirs.
  GameObject& owner_;
  glm::vec3 local_position_{0.0f};
  glm::quat local_rotation_{1.0f, 0.0f, 0.0f, 0.0f};
  glm::vec3 local_scale_{1.0f};
  mutable bool stale_ = true;
  mutable bool inverse_stale_ = true;
  std::uint64_t version_ = 1;
  Transform* parent_ = nullptr;
  small_pool::Vector<Transform*> children_;
  // The cached world pose, valid while !stale_.
  mutable glm::mat4 world_{1.0f};
  mutable glm::quat world_rotation_{1.0f, 0.0f, 0.0f, 0.0f};
  mutable glm::vec3 world_scale_{1.0f};
  mutable glm::mat4 inverse_{1.0f};  // of world_, valid while !inverse_stale_
};

}  // namespace tb
