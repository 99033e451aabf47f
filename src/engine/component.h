// The base of every behaviour on a scene object.
//
// Lifecycle (all on the main thread; see World for the frame order):
//   Created()   once, when the object is first active in hierarchy (load, copy, activation)
//   Enabled()   right after Created(), and each time the component starts being enabled
//               with its object active in hierarchy
//   Start()     once, before its first Update(), at the start of the next frame's pass
//   Update()    once per frame while enabled
//   Disabled()  each time it stops being enabled (deactivation, enable flag, destruction)
//   Destroyed() when destroyed, after Disabled(); only for components that were Created()
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/handle.h"
#include "engine/pointer.h"
#include "engine/sequence.h"
#include "engine/small_pool.h"

namespace tb {

class Collider;
class Collider2D;
class GameObject;
class Transform;
class World;
struct ComponentType;

class Component {
 public:
  Component() = default;
  virtual ~Component() = default;
  // Copies keep editor-set values; the engine gives the copy its own identity.
  Component(const Component&) = default;
  Component& operator=(const Component&) = delete;

  // Components live in the engine's pool of small blocks (small_pool.h); every component
  // type inherits this, and the virtual destructor hands back the block's true size.
  static void* operator new(std::size_t size) { return small_pool::Allocate(size); }
  static void operator delete(void* p, std::size_t size) noexcept { small_pool::Free(p, size); }
  // Over-aligned types keep the heap's aligned forms.
  static void* operator new(std::size_t size, std::align_val_t align) {
    return ::operator new(size, align);
  }
  static void operator delete(void* p, std::size_t, std::align_val_t align) noexcept {
    ::operator delete(p, align);  // the unsized form: some compilers declare no sized one
  }

  GameObject& object() const { return *object_; }
  // Kept beside the object: a per-frame component reaches its transform without a call.
  Transform& transform() const { return *transform_; }
  World& world() const { return *world_; }
  ComponentId id() const { return id_; }
  const ComponentType* type() const { return type_; }

  // Creation number: components made later have higher ones.
  std::uint64_t creation_order() const { return order_; }

  bool enabled() const { return enabled_; }
  void SetEnabled(bool on);
  // Enabled with its object active in hierarchy.
  bool IsActiveAndEnabled() const { return live_; }

  // Starts a timed sequence owned by this component (see sequence.h).
  void StartSequence(Sequence sequence);
  void StopAllSequences();
  // Calls `method` after `delay` seconds of game time; dropped when this component is destroyed.
  template <class T>
  void Invoke(void (T::*method)(), float delay, std::string name = {});
  void CancelInvoke(const std::string& name = {});
  bool IsInvoking(const std::string& name = {}) const;

  // Pointer events this component takes; the input system asks before sending.
  virtual unsigned PointerEvents() const { return kPointerNone; }
  virtual void OnPointerDown(const PointerEvent&) {}
  virtual void OnPointerUp(const PointerEvent&) {}
  virtual void OnPointerClick(const PointerEvent&) {}
  virtual void OnPointerEnter(const PointerEvent&) {}
  virtual void OnPointerExit(const PointerEvent&) {}
  virtual void OnBeginDrag(const PointerEvent&) {}
  virtual void OnDrag(const PointerEvent&) {}
  virtual void OnEndDrag(const PointerEvent&) {}

  // Trigger overlaps (see physics.h), called on every enabled component of both objects
  // with the other object's collider: 3D colliders meet only 3D ones, 2D only 2D.
  virtual void OnTriggerEnter(Collider&) {}
  virtual void OnTriggerStay(Collider&) {}
  virtual void OnTriggerExit(Collider&) {}
  virtual void OnTriggerEnter2D(Collider2D&) {}
  virtual void OnTriggerStay2D(Collider2D&) {}
  virtual void OnTriggerExit2D(Collider2D&) {}

  // A screen rectangle [x, y, w, h] (pixels, origin top-left) for components that occupy one
  // (user-interface rectangles, colliders); used by the object trace.
  virtual std::optional<std::array<float, 4>> ScreenRect() const { return std::nullopt; }

 protected:
  virtual void Created() {}
  virtual void Enabled() {}
  virtual void Start() {}
  virtual void Update() {}
  virtual void Disabled() {}
  virtual void Destroyed() {}

 private:
  friend class World;
  friend class GameObject;
  friend class SceneBuilder;  // makes components for the content loader
  GameObject* object_ = nullptr;
  Transform* transform_ = nullptr;  // object_'s
  World* world_ = nullptr;
  const ComponentType* type_ = nullptr;
  ComponentId id_;
  std::uint64_t order_ = 0;  // creation number, orders the start and update passes
  bool enabled_ = true;      // the enable flag
  bool created_ = false;     // Created() has run
  bool started_ = false;     // Start() has run
  bool live_ = false;        // Enabled() has run and Disabled() not since
  bool destroying_ = false;
};

}  // namespace tb
