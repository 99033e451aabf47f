// Engine-internal: the world's side of building a checked file's objects (BuildObjects in
// content.h). A file is built often (a scene at each load, a template at each copy) and may
// hold thousands of objects, so the build does per object only what that object needs: the
// world's lists grow once for the whole file, each tag's index is found once, an object gets
// its name, tag, flags, parent and pose in one step, and fields are set from values decoded
// when the file was read. Lifecycle calls wait until the whole file is built, as between
// World::BeginBuild and World::EndBuild.
#pragma once

#include <functional>
#include <vector>

#include "engine/ordered_list.h"

namespace tb {

class Component;
class GameObject;
class World;
struct ObjectDesc;
struct SceneDesc;

class SceneBuilder {
 public:
  SceneBuilder(World& world, const SceneDesc& desc);
  SceneBuilder(const SceneBuilder&) = delete;
  SceneBuilder& operator=(const SceneBuilder&) = delete;

  // Builds the file's objects under `parent` and answers the roots; `place` may pose the
  // first root before any field is set. Call once.
  std::vector<GameObject*> Build(GameObject* parent, const std::function<void(GameObject&)>& place);

 private:
  void MakeRoom();
  GameObject& MakeObject(const ObjectDesc& d, GameObject* parent);
  void MakeTree(const ObjectDesc& d, GameObject* parent);
  void SetFields();

  World& world_;
  const SceneDesc& desc_;
  std::vector<OrderedList<GameObject>*> tags_;  // by the file's tag slots
  // The objects made, in the file's depth-first order: what decoded references point at.
  std::vector<GameObject*> places_;
  // The components made, in order, with their decoded fields: all the second pass reads, so
  // that it does not walk the descriptions again.
  struct Made {
    Component* component;
    std::size_t first_set;
    std::size_t set_count;
  };
  std::vector<Made> made_;
};

}  // namespace tb
