#include "engine/scene_builder.h"

#include <algorithm>
#include <cassert>
#include <limits>

#include "engine/assets.h"
#include "engine/content.h"
#include "engine/registry.h"
#include "engine/world.h"

namespace tb {

namespace {

// How far above the world's next creation number a build ahead numbers its objects: more
// than could be made in the frames before its load, and little enough for billions of loads.
constexpr std::uint64_t kAheadGap = std::uint64_t{1} << 32;

// What finding an asset counts for in a build's steps (World::build_ahead_steps): about what
// making a mesh of a few hundred faces costs, against some 100 ns a step.
constexpr std::size_t kStepsPerAsset = 32;

// Room for `more` entries; at least twofold, so that copying a small template again and
// again does not reallocate the world's lists at every copy.
template <class V>
void Grow(V& list, std::size_t more) {
  const std::size_t need = list.size() + more;
  if (need > list.capacity()) list.reserve(std::max(need, 2 * list.capacity()));
}

}  // namespace

SceneBuilder::SceneBuilder(World& world, const SceneDesc& desc, bool ahead)
    : world_(world),
      desc_(desc),
      ahead_(ahead),
      first_order_(world.next_order_ + (ahead ? kAheadGap : 0)),
      first_component_order_(world.next_component_order_ + (ahead ? kAheadGap : 0)) {
  // Everything a build appends to, once: nothing below reallocates (or throws) on the way.
  places_.reserve(desc.object_count);
  slots_.reserve(desc.object_count);
  made_.reserve(desc.component_count);
  roots_.reserve(desc.objects.size());
  tagged_.resize(desc.tags.size());
  for (std::size_t k = 0; k < desc.tags.size(); ++k) tagged_[k].reserve(desc.tags[k].second);
  if (!desc.objects.empty()) {
    walk_.reserve(8);
    walk_.push_back({desc.objects.data(), desc.objects.data() + desc.objects.size(), nullptr});
  }
}

SceneBuilder::~SceneBuilder() {
  Drop();
}

SceneBuilder::Outside SceneBuilder::Now() const {
  const ScreenSize s = world_.screen();
  return {Assets::Of(world_).generation(), s.width, s.height};
}

void SceneBuilder::MakeObject(const ObjectDesc& d, GameObject* parent) {
  World& w = world_;
  const ObjectId id = w.ReserveObjectSlot();
  slots_.push_back(id.index);
  auto* o = new GameObject(w, id, d.name);
  places_.push_back(o);
  const std::uint64_t order = first_order_ + (places_.size() - 1);
  o->order_ = order;
  o->tag_ = d.tag;
  tagged_[d.tag_slot].push_back({order, o});
  o->layer_ = d.layer;
  o->active_self_ = d.active;
  o->active_in_hierarchy_ = d.active && (!parent || parent->active_in_hierarchy_);
  Transform& t = o->transform_;
  t.local_position_ = d.position;
  t.local_rotation_ = d.rotation_quat;
  t.local_scale_ = d.scale;
  // A new transform is stale already: its world pose is worked out when first asked for.
  if (parent) {
    t.parent_ = &parent->transform_;
    parent->transform_.children_.push_back(&t);
  }
  t.children_.reserve(d.children.size());
  o->components_.reserve(d.components.size());
  for (const ComponentDesc& c : d.components) {
    const ComponentId cid = w.ReserveComponentSlot();
    made_.push_back({nullptr, cid.index, static_cast<std::uint32_t>(c.set_count), c.first_set});
    std::unique_ptr<Component> comp = c.type->make();
    comp->type_ = c.type;
    comp->id_ = cid;
    comp->object_ = o;
    comp->transform_ = &o->transform();
    comp->world_ = &w;
    comp->order_ = first_component_order_ + (made_.size() - 1);
    comp->enabled_ = c.enabled;  // only the flag: calls wait for the hand-over
    made_.back().component = comp.get();
    o->components_.push_back(std::move(comp));
  }
}

bool SceneBuilder::MakeObjects(std::size_t& steps) {
  while (!walk_.empty() && steps > 0) {
    Level& level = walk_.back();
    if (level.next == level.end) {
      walk_.pop_back();
      continue;
    }
    const ObjectDesc& d = *level.next++;
    const bool root = walk_.size() == 1;
    MakeObject(d, level.parent);
    GameObject* o = places_.back();
    if (root) roots_.push_back(o);
    if (!d.children.empty())
      walk_.push_back({d.children.data(), d.children.data() + d.children.size(), o});
    steps -= std::min(steps, 1 + d.components.size());
  }
  return walk_.empty();
}

bool SceneBuilder::SetFields(std::size_t& steps) {
  const bool begun = next_asset_ > 0 || next_fields_ > 0;
  // Assets found and values set in an earlier frame from what has changed since are found
  // and set again, all of them.
  if (ahead_ && begun && !(Now() == fields_read_)) next_asset_ = next_fields_ = 0;
  if (next_asset_ == 0 && next_fields_ == 0) {
    if (ahead_) fields_read_ = Now();
    assets_.assign(desc_.assets.size(), FoundAsset{});
  }
  // The assets first, each once for the whole file: making a mesh or a material on its first
  // use in the world is the dearest step of a build, so each counts as many.
  Assets& world_assets = Assets::Of(world_);
  while (next_asset_ < desc_.assets.size() && steps > 0) {
    const auto& [kind, name] = desc_.assets[next_asset_];
    assets_[next_asset_++] = FoundAsset{world_assets.Find(kind, name), true};
    steps -= std::min(steps, kStepsPerAsset);
  }
  if (next_asset_ < desc_.assets.size()) return false;
  ApplyContext ctx{world_, places_, assets_};
  const FieldSet* sets = desc_.sets.data();
  while (next_fields_ < made_.size() && steps > 0) {
    const Made& m = made_[next_fields_++];
    const FieldSet* set = sets + m.first_set;
    for (const FieldSet* end = set + m.set_count; set != end; ++set)
      set->field->set(*m.component, set->value, ctx);
    --steps;  // values are quick to set: a component's count as one step
  }
  return next_fields_ == made_.size();
}

bool SceneBuilder::BuildSome(std::size_t steps) {
  assert(!handed_over_ && "SceneBuilder used after the hand-over");
  if (!MakeObjects(steps)) return false;
  return SetFields(steps);
}

void SceneBuilder::HandOver() {
  World& w = world_;
  const std::size_t objects = places_.size();
  // Numbered above everything the world had made when this build began; should it have made
  // more since than the gap left for a build ahead (or, for a build at once, should a field's
  // setter have made objects), the whole batch moves up past them, in the same order.
  if (w.next_order_ > first_order_) {
    const std::uint64_t by = w.next_order_ - first_order_;
    for (GameObject* o : places_) o->order_ += by;
    for (auto& entries : tagged_) {
      for (auto& e : entries) e.order += by;
    }
    first_order_ += by;
  }
  if (w.next_component_order_ > first_component_order_) {
    const std::uint64_t by = w.next_component_order_ - first_component_order_;
    for (const Made& m : made_) m.component->order_ += by;
    first_component_order_ += by;
  }
  w.next_order_ = first_order_ + objects;
  w.next_component_order_ = first_component_order_ + made_.size();
  // From here on only the world's own arrays are written: the objects and components stay
  // where they are in memory, untouched (most of a large scene is inactive, and no call will
  // reach it this frame).
  Grow(w.objects_, objects);
  Grow(w.object_orders_, objects);
  for (std::size_t i = 0; i < objects; ++i) {
    w.object_slots_[slots_[i]].object.reset(places_[i]);
    w.objects_.push_back(places_[i]);
    w.object_orders_.push_back(first_order_ + i);
  }
  for (const Made& m : made_) w.component_slots_[m.slot].component = m.component;
  for (std::size_t k = 0; k < tagged_.size(); ++k) {
    if (tagged_[k].empty()) continue;
    OrderedList<GameObject>& list = w.tagged_[desc_.tags[k].first];
    list.Reserve(tagged_[k].size());
    for (const auto& e : tagged_[k]) list.Insert(e.order, e.item);
  }
  handed_over_ = true;
}

void SceneBuilder::Drop() {
  if (handed_over_) return;
  World& w = world_;
  // Roots made under a live parent leave its list first.
  if (parent_) {
    std::erase_if(parent_->transform_.children_, [this](Transform* t) {
      return std::find(roots_.begin(), roots_.end(), &t->object()) != roots_.end();
    });
  }
  // Components first, then objects, as the world's own teardown.
  for (GameObject* o : places_) o->components_.clear();
  for (GameObject* o : places_) delete o;
  for (std::uint32_t slot : slots_) w.ReleaseObjectSlot(slot);
  for (const Made& m : made_) w.ReleaseComponentSlot(m.slot);
  places_.clear();
  made_.clear();
  slots_.clear();
}

std::vector<GameObject*> SceneBuilder::Adopt() {
  world_.BeginBuild();
  HandOver();
  world_.EndBuild(roots_);
  return roots_;
}

std::vector<GameObject*> SceneBuilder::Finish() {
  BuildSome(std::numeric_limits<std::size_t>::max());
  return Adopt();
}

std::vector<GameObject*> SceneBuilder::Build(GameObject* parent,
                                             const std::function<void(GameObject&)>& place) {
  assert(places_.empty() && !ahead_ && "SceneBuilder::Build on a used builder");
  parent_ = parent;
  if (!walk_.empty()) walk_.front().parent = parent;
  std::size_t all = std::numeric_limits<std::size_t>::max();
  MakeObjects(all);
  if (place && !roots_.empty()) place(*roots_.front());
  SetFields(all);
  return Adopt();
}

bool SceneBuilder::BuildAhead(World& world, const SceneDesc& desc) {
  std::unique_ptr<SceneBuilder>& ahead = world.ahead_;
  if (ahead && &ahead->desc_ != &desc) ahead.reset();
  if (!ahead) {
    // Making room for the whole file is the first frame's share.
    ahead = std::make_unique<SceneBuilder>(world, desc, true);
    return false;
  }
  return ahead->BuildSome(world.build_ahead_steps());
}

std::unique_ptr<SceneBuilder> SceneBuilder::TakeAhead(World& world, const SceneDesc& desc) {
  if (!world.ahead_ || &world.ahead_->desc_ != &desc) return nullptr;
  return std::move(world.ahead_);
}

std::vector<GameObject*> BuildObjects(World& world, const SceneDesc& desc, GameObject* parent,
                                      const std::function<void(GameObject&)>& place) {
  return SceneBuilder(world, desc).Build(parent, place);
}

}  // namespace tb
