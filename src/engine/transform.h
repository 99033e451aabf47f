// Position, rotation and scale of an object relative to its parent.
//
// Conventions: x right, y up, z forward (away from the viewer). Euler angles are in degrees
// and apply z first, then x, then y (so yaw is outermost), as scene editors of this kind of
// game write them.
#pragma once

#include <cstddef>
#include <vector>

#include <glm/gtc/quaternion.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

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
  void SetLocalPosition(const glm::vec3& p) { local_position_ = p; }
  const glm::quat& local_rotation() const { return local_rotation_; }
  void SetLocalRotation(const glm::quat& q) { local_rotation_ = q; }
  const glm::vec3& local_scale() const { return local_scale_; }
  void SetLocalScale(const glm::vec3& s) { local_scale_ = s; }
  glm::vec3 local_euler_angles() const { return EulerFromQuat(local_rotation_); }
  void SetLocalEulerAngles(const glm::vec3& degrees) { local_rotation_ = QuatFromEuler(degrees); }

  glm::vec3 position() const;
  void SetPosition(const glm::vec3& world);
  glm::quat rotation() const;
  void SetRotation(const glm::quat& world);
  glm::vec3 euler_angles() const { return EulerFromQuat(rotation()); }
  void SetEulerAngles(const glm::vec3& degrees) { SetRotation(QuatFromEuler(degrees)); }
  // Product of the scales up the chain (exact without rotated non-uniform parents).
  glm::vec3 lossy_scale() const;

  glm::mat4 LocalMatrix() const;
  glm::mat4 LocalToWorld() const;
  glm::mat4 WorldToLocal() const;
  glm::vec3 TransformPoint(const glm::vec3& local) const;
  glm::vec3 InverseTransformPoint(const glm::vec3& world) const;
  glm::vec3 TransformDirection(const glm::vec3& local) const;

  Transform* parent() const { return parent_; }
  std::size_t child_count() const { return children_.size(); }
  Transform* child(std::size_t i) const { return i < children_.size() ? children_[i] : nullptr; }
  const std::vector<Transform*>& children() const { return children_; }
  // Re-parents; with `world_position_stays` the world pose is kept, else the local one.
  void SetParent(Transform* parent, bool world_position_stays = true);
  int SiblingIndex() const;

 private:
  friend class World;
  GameObject& owner_;
  glm::vec3 local_position_{0.0f};
  glm::quat local_rotation_{1.0f, 0.0f, 0.0f, 0.0f};
  glm::vec3 local_scale_{1.0f};
  Transform* parent_ = nullptr;
  std::vector<Transform*> children_;
};

}  // namespace tb
