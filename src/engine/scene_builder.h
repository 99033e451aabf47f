// Engine-internal: the world's side of building a checked file's objects (BuildObjects in
// content.h), at once or ahead of its load. A file is built often (a scene at each load, a
// template at each copy) and may hold thousands of objects, so the build does per object only
// what that object needs: an object gets its name, tag, flags, parent and pose in one step,
// fields are set from values decoded when the file was read, and the world's lists take the
// whole file at the end. Lifecycle calls wait until the whole file is built, as between
// World::BeginBuild and World::EndBuild.
//
// Every build makes its objects first, unseen, and then hands them to the world. Until then
// they hold ids the world has set aside (handles to them read as none), sit in none of the
// world's lists, indices or passes, and get no call of any kind; a builder dropped before it
// hands them over deletes them, again without a call. Handing over fills the set-aside slots
// (the handles come alive), and the creation-order list, the tag index and the creation
// numbers take the objects as if every one had been made at that moment, so that the passes
// that follow see the same order as for a build made then; the lifecycle calls run after.
//
// That is what lets a loading screen's scene be built ahead (World::ReadSceneAhead): the
// world keeps one builder, the scene source gives it a slice a frame while the bar fills
// (BuildAhead), and the load takes it (TakeAhead) and finishes it, building whatever is left.
// Nothing that may change in between alters what the build makes: field values come only
// from the file; the objects they name are the file's own; the asset lookups are redone
// should an added asset hide a library one of a name the file uses; and the rectangles'
// anchored places, worked out from the screen size, are redone should it change.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/field_codec.h"
#include "engine/handle.h"
#include "engine/ordered_list.h"

namespace tb {

class Component;
class GameObject;
class World;
struct ObjectDesc;
struct SceneDesc;

class SceneBuilder {
 public:
  // `ahead`: the objects are handed over in a later frame (and have no parent).
  SceneBuilder(World& world, const SceneDesc& desc, bool ahead = false);
  ~SceneBuilder();  // deletes what was built and not handed over, without any call
  SceneBuilder(const SceneBuilder&) = delete;
  SceneBuilder& operator=(const SceneBuilder&) = delete;

  // Builds the file's objects under `parent` at once, hands them over and runs their
  // lifecycle calls; answers the roots. `place` may pose the first root before any field is
  // set. Call once, on a builder that has built nothing.
  std::vector<GameObject*> Build(GameObject* parent, const std::function<void(GameObject&)>& place);
  // Builds up to `steps` more (making an object, making a component, setting a component's
  // fields; finding an asset the file names counts as several); answers whether all is
  // built.
  bool BuildSome(std::size_t steps);
  // Builds what is left, hands it over and runs the lifecycle calls; answers the roots.
  std::vector<GameObject*> Finish();

  const SceneDesc& desc() const { return desc_; }
  std::size_t objects_built() const { return places_.size(); }
  // The objects made so far, in the file's depth-first order.
  const std::vector<GameObject*>& objects() const { return places_; }

  // The world's scene built ahead: a slice of `desc` more (World::build_ahead_steps), begun
  // afresh (room made, nothing built yet) when the world was building another file or none.
  // Answers whether it is all built.
  static bool BuildAhead(World& world, const SceneDesc& desc);
  // The world's scene built ahead, when it is `desc`'s; null otherwise.
  static std::unique_ptr<SceneBuilder> TakeAhead(World& world, const SceneDesc& desc);

 private:
  // What the fields read from the world besides the file (see above).
  struct Outside {
    std::uint64_t assets = 0;
    int screen_width = 0;
    int screen_height = 0;
    friend bool operator==(const Outside&, const Outside&) = default;
  };
  Outside Now() const;
  bool MakeObjects(std::size_t& steps);
  void MakeObject(const ObjectDesc& d, GameObject* parent);
  bool SetFields(std::size_t& steps);
  void HandOver();
  // Hands over and runs the lifecycle calls; answers the roots.
  std::vector<GameObject*> Adopt();
  void Drop();

  World& world_;
  const SceneDesc& desc_;
  const bool ahead_;
  GameObject* parent_ = nullptr;
  // Creation numbers of the first object and component: for a build ahead, far above any
  // the world will have given out by the load (HandOver moves them up should it not be).
  std::uint64_t first_order_;
  std::uint64_t first_component_order_;
  bool handed_over_ = false;

  // The objects made, in the file's depth-first order (what decoded references point at),
  // owned here until handed over; the slots set aside for them.
  std::vector<GameObject*> places_;
  std::vector<std::uint32_t> slots_;
  std::vector<GameObject*> roots_;
  // Where the depth-first walk over the file stands: a list of sibling descriptions, the
  // next one to make, and their parent.
  struct Level {
    const ObjectDesc* next;
    const ObjectDesc* end;
    GameObject* parent;
  };
  std::vector<Level> walk_;
  // Each tag's new entries of the world's index, by the file's tag slots.
  std::vector<std::vector<OrderedList<GameObject>::Entry>> tagged_;
  // The components made, in order, with their slots and decoded fields: all the field pass
  // reads, so that it does not walk the descriptions again.
  struct Made {
    Component* component;
    std::uint32_t slot;
    std::uint32_t set_count;
    std::size_t first_set;
  };
  std::vector<Made> made_;
  // The field pass: the next asset to find and component to set, the assets found, and what
  // it read outside the file.
  std::size_t next_asset_ = 0;
  std::size_t next_fields_ = 0;
  std::vector<FoundAsset> assets_;
  Outside fields_read_;
};

}  // namespace tb
