#include "engine/object.h"

#include "engine/world.h"

namespace tb {

GameObject::GameObject(World& world, ObjectId id, std::string name)
    : world_(world), id_(id), name_(std::move(name)), transform_(*this) {}

bool GameObject::active_in_hierarchy() const {
  for (const Transform* t = &transform_; t; t = t->parent()) {
    if (!t->object().active_self_) return false;
  }
  return true;
}

void GameObject::SetActive(bool on) { world_.SetActive(*this, on); }

GameObject* GameObject::parent() const {
  return transform_.parent() ? &transform_.parent()->object() : nullptr;
}

GameObject* GameObject::child(std::size_t i) const {
  Transform* t = transform_.child(i);
  return t ? &t->object() : nullptr;
}

}  // namespace tb
