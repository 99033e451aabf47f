#include "engine/scene_builder.h"

#include <algorithm>
#include <cassert>

#include "engine/content.h"
#include "engine/registry.h"
#include "engine/world.h"

namespace tb {

namespace {

// Room for `more` entries; at least twofold, so that copying a small template again and
// again does not reallocate the world's lists at every copy.
template <class V>
void Grow(V& list, std::size_t more) {
  const std::size_t need = list.size() + more;
  if (need > list.capacity()) list.reserve(std::max(need, 2 * list.capacity()));
}

}  // namespace

SceneBuilder::SceneBuilder(World& world, const SceneDesc& desc) : world_(world), desc_(desc) {}

void SceneBuilder::MakeRoom() {
  World& w = world_;
  const std::size_t objects = desc_.object_count;
  const std::size_t components = desc_.component_count;
  Grow(w.object_slots_, objects - std::min(objects, w.free_objects_.size()));
  Grow(w.component_slots_, components - std::min(components, w.free_components_.size()));
  Grow(w.objects_, objects);
  Grow(w.components_, components);
  tags_.reserve(desc_.tags.size());
  for (const auto& [tag, count] : desc_.tags) {
    // The index's lists are map nodes: they stay put while other tags are added.
    OrderedList<GameObject>& list = w.tagged_[tag];
    list.Reserve(count);
    tags_.push_back(&list);
  }
  places_.reserve(objects);
  made_.reserve(components);
}

GameObject& SceneBuilder::MakeObject(const ObjectDesc& d, GameObject* parent) {
  GameObject& o = world_.NewObject(d.name);
  o.tag_ = d.tag;
  tags_[d.tag_slot]->Insert(o.order_, &o);
  o.layer_ = d.layer;
  o.active_self_ = d.active;
  o.active_in_hierarchy_ = d.active && (!parent || parent->active_in_hierarchy_);
  Transform& t = o.transform_;
  t.local_position_ = d.position;
  t.local_rotation_ = d.rotation_quat;
  t.local_scale_ = d.scale;
  // A new transform is stale already: its world pose is worked out when first asked for.
  if (parent) {
    t.parent_ = &parent->transform_;
    parent->transform_.children_.push_back(&t);
  }
  t.children_.reserve(d.children.size());
  o.components_.reserve(d.components.size());
  for (const ComponentDesc& c : d.components) {
    Component& comp = world_.Attach(o, c.type->make(), *c.type);
    world_.SetEnabled(comp, c.enabled);  // only the flag, while building
    made_.push_back({&comp, c.first_set, c.set_count});
  }
  places_.push_back(&o);
  return o;
}

void SceneBuilder::MakeTree(const ObjectDesc& d, GameObject* parent) {
  GameObject& o = MakeObject(d, parent);
  for (const ObjectDesc& child : d.children) MakeTree(child, &o);
}

void SceneBuilder::SetFields() {
  std::vector<FoundAsset> assets(desc_.asset_count);
  ApplyContext ctx{world_, places_, assets};
  for (const Made& m : made_) {
    const FieldSet* set = desc_.sets.data() + m.first_set;
    for (const FieldSet* end = set + m.set_count; set != end; ++set)
      set->field->set(*m.component, set->value, ctx);
  }
}

std::vector<GameObject*> SceneBuilder::Build(GameObject* parent,
                                             const std::function<void(GameObject&)>& place) {
  assert(places_.empty() && "SceneBuilder::Build called twice");
  world_.BeginBuild();
  MakeRoom();
  std::vector<GameObject*> roots;
  roots.reserve(desc_.objects.size());
  for (const ObjectDesc& d : desc_.objects) {
    const std::size_t first = places_.size();
    MakeTree(d, parent);
    roots.push_back(places_[first]);
  }
  if (place && !roots.empty()) place(*roots.front());
  SetFields();
  world_.EndBuild(roots);
  return roots;
}

std::vector<GameObject*> BuildObjects(World& world, const SceneDesc& desc, GameObject* parent,
                                      const std::function<void(GameObject&)>& place) {
  return SceneBuilder(world, desc).Build(parent, place);
}

}  // namespace tb
