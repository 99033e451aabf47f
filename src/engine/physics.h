// Collision: colliders, trigger overlaps, ray casts and the pointer raycasters for colliders.
//
// Nothing here simulates dynamics; colliders are shapes that follow their transforms.
//   3D: BoxCollider (oriented box), SphereCollider, MeshCollider (ray casts only: it never
//       takes part in trigger overlaps).
//   2D: BoxCollider2D, CircleCollider2D, in the x-y plane of their transforms. A 2D collider
//       under a Canvas lives in canvas space (pixels, see ui.h) and meets only other canvas
//       colliders; the others live in the world's x-y plane and meet only world colliders.
//
// Triggers: every frame (Phase::Triggers) the Physics system finds the overlapping pairs of
// enabled colliders on objects active in hierarchy, of which at least one is a trigger, and
// compares them with last frame's. New pairs get OnTriggerEnter(2D), lasting pairs
// OnTriggerStay(2D) (from the frame after the enter on), ended pairs OnTriggerExit(2D); each
// on every enabled component of both objects, with the other object's collider. Two
// colliders of the same object never pair. Scaling follows the lossy scale; a sphere or
// circle takes the largest axis scale.
//
// A collider that stops taking part (its component disabled or destroyed, its object
// deactivated or destroyed) ends its overlaps at once, before it goes: the other object hears
// OnTriggerExit(2D) with it, and so does its own object when that object stays active (only
// the collider was switched off or removed). A deactivated or destroyed object hears nothing.
//
// Ray casts hit triggers too. Layer masks: bit N stands for layer N; kAllLayers by default.
#pragma once

#include <array>
#include <cstdint>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "engine/assets.h"
#include "engine/camera.h"
#include "engine/component.h"
#include "engine/input.h"
#include "engine/world.h"

namespace tb {

class ComponentRegistry;
struct Mesh;

constexpr unsigned kAllLayers = 0xffffffffu;
inline bool LayerInMask(int layer, unsigned mask) {
  return layer >= 0 && layer < 32 && (mask & (1u << static_cast<unsigned>(layer))) != 0;
}

// A world-space axis-aligned box.
struct Bounds {
  glm::vec3 min{0.0f};
  glm::vec3 max{0.0f};
  bool Overlaps(const Bounds& o) const;
};

// A collider's bounds, kept until its transform (or an ancestor) moves or the shape's own
// numbers change: the trigger pass asks for every collider's bounds every frame, and most
// stand still.
class BoundsCache {
 public:
  using Key = std::array<float, 7>;
  BoundsCache() = default;
  // A copy sits on another transform: it starts empty.
  BoundsCache(const BoundsCache&) {}
  BoundsCache& operator=(const BoundsCache&) {
    version_ = 0;
    return *this;
  }
  template <class F>
  const Bounds& Get(const Transform& t, const Key& key, const void* source, F&& compute) {
    const std::uint64_t v = t.version();  // brings the world pose up to date first
    if (v != version_ || key != key_ || source != source_) {
      value_ = compute();
      version_ = v;
      key_ = key;
      source_ = source;
    }
    return value_;
  }

 private:
  std::uint64_t version_ = 0;  // transform versions start at 1
  Key key_{};
  const void* source_ = nullptr;
  Bounds value_;
};

struct RaycastHit {
  glm::vec3 point{0.0f};   // world space
  glm::vec3 normal{0.0f};  // unit, world space, facing the ray's origin side
  float distance = 0.0f;   // from the ray's origin
  Collider* collider = nullptr;
};

// --------------------------------------------------------------------------- 3D

class Collider : public Component {
 public:
  glm::vec3 center{0.0f};  // local offset of the shape
  bool isTrigger = false;

  // World-space bounds of the shape.
  virtual Bounds WorldBounds() const = 0;
  // Nearest hit of the ray within `max_distance`, if any.
  virtual std::optional<RaycastHit> Raycast(const Ray& ray, float max_distance) = 0;
  // Whether the shape takes part in trigger overlaps (mesh colliders do not).
  virtual bool Overlappable() const { return true; }
  // The shape's bounds seen through the main camera, for the object trace.
  std::optional<std::array<float, 4>> ScreenRect() const override;

 protected:
  void Enabled() override;
  void Disabled() override;
  mutable BoundsCache bounds_;
};

class BoxCollider : public Collider {
 public:
  static constexpr const char* kTypeName = "BoxCollider";
  static void Register(ComponentRegistry& r);

  glm::vec3 size{1.0f};  // local size

  Bounds WorldBounds() const override;
  std::optional<RaycastHit> Raycast(const Ray& ray, float max_distance) override;
  // World centre, unit axes and half extents of the oriented box.
  void WorldBox(glm::vec3& centre, std::array<glm::vec3, 3>& axes, glm::vec3& half) const;
};

class SphereCollider : public Collider {
 public:
  static constexpr const char* kTypeName = "SphereCollider";
  static void Register(ComponentRegistry& r);

  float radius = 0.5f;  // local radius

  Bounds WorldBounds() const override;
  std::optional<RaycastHit> Raycast(const Ray& ray, float max_distance) override;
  glm::vec3 world_center() const;
  float world_radius() const;
};

// Ray casts against a mesh asset (or, when `mesh` is empty, the shared mesh of the object's
// MeshFilter): always the undeformed asset, never a filter's own changed copy.
class MeshCollider : public Collider {
 public:
  static constexpr const char* kTypeName = "MeshCollider";
  static void Register(ComponentRegistry& r);

  AssetRef<Mesh> mesh;

  // The mesh ray casts meet (null when there is none).
  const Mesh* collision_mesh() const;
  Bounds WorldBounds() const override;
  std::optional<RaycastHit> Raycast(const Ray& ray, float max_distance) override;
  bool Overlappable() const override { return false; }

 private:
  Bounds MeshBounds(const Mesh* m) const;
  mutable const Mesh* bounds_for_ = nullptr;  // local bounds cache, per mesh
  mutable glm::vec3 local_min_{0.0f}, local_max_{0.0f};
};

// --------------------------------------------------------------------------- 2D

class Collider2D : public Component {
 public:
  glm::vec2 offset{0.0f};  // local offset of the shape
  bool isTrigger = false;

  // Under a Canvas: canvas space (pixels); otherwise the world's x-y plane.
  bool in_canvas() const;
  // Whether a point of the collider's space (world x-y or canvas pixels) is inside.
  virtual bool OverlapPoint(glm::vec2 point) const = 0;
  // Bounds in its space: min and max corners.
  virtual void Bounds2D(glm::vec2& min, glm::vec2& max) const = 0;
  // Shape overlap with another 2D collider of the same space.
  bool Overlaps(const Collider2D& other) const;
  std::optional<std::array<float, 4>> ScreenRect() const override;

 protected:
  void Enabled() override;
  void Disabled() override;
  mutable BoundsCache bounds_;  // min and max in x and y; z unused
};

class BoxCollider2D : public Collider2D {
 public:
  static constexpr const char* kTypeName = "BoxCollider2D";
  static void Register(ComponentRegistry& r);

  glm::vec2 size{1.0f};  // local size

  bool OverlapPoint(glm::vec2 point) const override;
  void Bounds2D(glm::vec2& min, glm::vec2& max) const override;
  // Corners in its space, counter-clockwise.
  std::array<glm::vec2, 4> Corners() const;
};

class CircleCollider2D : public Collider2D {
 public:
  static constexpr const char* kTypeName = "CircleCollider2D";
  static void Register(ComponentRegistry& r);

  float radius = 0.5f;  // local radius

  bool OverlapPoint(glm::vec2 point) const override;
  void Bounds2D(glm::vec2& min, glm::vec2& max) const override;
  glm::vec2 space_center() const;
  float space_radius() const;
};

// --------------------------------------------------------------------------- queries

// The trigger pass, and the queries.
class Physics : public FrameSystem {
 public:
  void Run(World& world) override;

  // Nearest 3D hit of the ray within `max_distance` on objects whose layer is in the mask.
  static std::optional<RaycastHit> Raycast(
      World& world, const Ray& ray, float max_distance = std::numeric_limits<float>::infinity(),
      unsigned layer_mask = kAllLayers);
  // Every 2D collider of world space (canvas = false) or canvas space containing the point,
  // topmost first: the higher sprite sorting order, then the later enabled.
  static std::vector<Collider2D*> OverlapPointAll2D(World& world, glm::vec2 point,
                                                    unsigned layer_mask = kAllLayers,
                                                    bool canvas = false);
  static Collider2D* OverlapPoint2D(World& world, glm::vec2 point, unsigned layer_mask = kAllLayers,
                                    bool canvas = false);

  // Overlapping pairs after the last pass (for tests and tools).
  std::size_t pair_count() const { return pairs_.size(); }

  struct Pair {
    ComponentId a, b;  // a.index < b.index
    bool two_d = false;
    std::uint64_t key() const { return (std::uint64_t{a.index} << 32) | b.index; }
  };
  // A collider's bounds as the pair search sees them (2D: the space in z).
  struct SweepBox {
    glm::vec3 lo{0.0f}, hi{0.0f};
    std::uint32_t index = 0;  // in the pass's list of colliders
  };

  // Tests: compare every pair of bounds instead of sweeping, to check the sweep against.
  void set_all_pairs(bool on) { all_pairs_ = on; }

 private:
  friend class Collider;
  friend class Collider2D;
  // A collider is leaving: end its overlaps now.
  void Leave(World& world, Component& collider);
  template <class C, class Bounds, class Meet>
  void FindPairs(World& world, const std::vector<ComponentId>& live, int dims,
                 std::vector<C*>& colliders, Bounds&& bounds, Meet&& meet);
  void FindPairs3D(World& world, std::vector<Pair>& out);
  void FindPairs2D(World& world, std::vector<Pair>& out);
  std::vector<Pair> pairs_;  // sorted by key
  // Scratch of the pass, kept so that a frame allocates nothing.
  std::vector<Collider*> colliders3d_;
  std::vector<Collider2D*> colliders2d_;
  std::vector<SweepBox> triggers_, others_;
  bool all_pairs_ = false;
};

// Pointer targets for 2D colliders: canvas colliders directly, world ones through the main
// camera (nearest first, then the higher sprite sorting order).
class Collider2DRaycaster : public PointerRaycaster, public FrameSystem {
 public:
  std::optional<PointerHit> Raycast(World& world, glm::vec2 screen) override;
  void Run(World&) override {}
};

// Pointer targets for 3D colliders through the main camera, within its culling mask.
class Collider3DRaycaster : public PointerRaycaster, public FrameSystem {
 public:
  std::optional<PointerHit> Raycast(World& world, glm::vec2 screen) override;
  void Run(World&) override {}
};

// Adds the trigger pass and the collider raycasters (after the UI raycaster, which it
// installs first when missing).
void InstallPhysics(World& world);
void RegisterPhysics(ComponentRegistry& r);

}  // namespace tb
