/*
 * Hands tag and active changes to the world, which keeps the state that depends on them, and finds
 * parent and child objects through the transforms, answering null where there is none.
 */
#include "engine/object.h"

#include "engine/world.h"

namespace tb {

GameObject::GameObject(World& world, ObjectId id, std::string name)
    : world_(world), id_(id), name_(std::move(name)), transform_(*this) {}

void GameObject::SetTag(std::string tag) {
  world_.Retag(*this, std::move(tag));
}

void GameObject::SetActive(bool on) {
  world_.SetActive(*this, on);
}

GameObject* GameObject::parent() const {
  return transform_.parent() ? &transform_.parent()->object() : nullptr;
}

GameObject* GameObject::child(std::size_t i) const {
  Transform* t = transform_.child(i);
  return t ? &t->object() : nullptr;
}

}  // namespace tb
