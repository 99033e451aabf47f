// A scene object: name, tag, layer, active flag, transform and ordered components.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/component.h"
#include "engine/handle.h"
#include "engine/small_pool.h"
#include "engine/transform.h"

namespace tb {

class World;

class GameObject final {
 public:
  GameObject(World& world, ObjectId id, std::string name);
  GameObject(const GameObject&) = delete;
  GameObject& operator=(const GameObject&) = delete;

  // Objects live in the engine's pool of small blocks (small_pool.h), as components do.
  static void* operator new(std::size_t size) { return small_pool::Allocate(size); }
  static void operator delete(void* p, std::size_t size) noexcept { small_pool::Free(p, size); }

  ObjectId id() const { return id_; }
  World& world() const { return world_; }
  Transform& transform() { return transform_; }
  const Transform& transform() const { return transform_; }

  const std::string& name() const { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }
  const std::string& tag() const { return tag_; }
  void SetTag(std::string tag);
  bool CompareTag(std::string_view tag) const { return tag_ == tag; }
  int layer() const { return layer_; }
  void SetLayer(int layer) { layer_ = layer; }

  bool active_self() const { return active_self_; }
  bool active_in_hierarchy() const { return active_in_hierarchy_; }
  void SetActive(bool on);

  GameObject* parent() const;
  std::size_t child_count() const { return transform_.child_count(); }
  GameObject* child(std::size_t i) const;

  const small_pool::Vector<std::unique_ptr<Component>>& components() const { return components_; }
  template <class T>
  T* GetComponent() const {
    for (auto& c : components_) {
      if (auto* t = dynamic_cast<T*>(c.get()); t && !c->destroying_) return t;
    }
    return nullptr;
  }
  // This object first, then its children depth-first; inactive children only when asked.
  template <class T>
  T* GetComponentInChildren(bool include_inactive = false) const;
  template <class T>
  void GetComponentsInChildren(std::vector<T*>& out, bool include_inactive = false) const;
  template <class T>
  T* GetComponentInParent() const;
  template <class T, class... Args>
  T* AddComponent(Args&&... args);

  bool destroy_pending() const { return destroy_pending_; }
  // Creation number: objects made later have higher ones.
  std::uint64_t creation_order() const { return order_; }
  bool keep_across_scenes() const { return keep_; }

 private:
  friend class World;
  friend class SceneBuilder;
  World& world_;
  ObjectId id_;
  std::string name_;
  std::string tag_ = "Untagged";
  int layer_ = 0;
  bool active_self_ = true;
  bool keep_ = false;
  bool destroy_pending_ = false;
  // Its own flag and every ancestor's, kept up to date by the world as flags and parents
  // change (World::RefreshActive).
  bool active_in_hierarchy_ = true;
  std::uint64_t order_ = 0;  // creation order, for finds and passes
  Transform transform_;
  small_pool::Vector<std::unique_ptr<Component>> components_;
};

}  // namespace tb
