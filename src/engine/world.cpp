#include "engine/world.h"

#include <algorithm>
#include <atomic>

#include "engine/registry.h"
#include "engine/scene_builder.h"

namespace tb {

ObjectRef::ObjectRef(GameObject* object) {
  if (object) {
    world_ = &object->world();
    id_ = object->id();
  }
}

GameObject* ObjectRef::get() const {
  return world_ ? world_->Get(id_) : nullptr;
}

std::size_t World::NewStaticsIndex() {
  static std::atomic<std::size_t> next{0};
  return next++;
}

World::World() : World(Config{}) {}

World::World(Config config) : config_(config), random_(config.seed), scheduler_(clock_) {
  clock_.max_delta = config.max_delta;
  trace_.SetClock([this] {
    return std::pair<std::uint64_t, double>{clock_.frame, clock_.real_time};
  });
}

World::~World() {
  // A scene built ahead goes first, as at the load of another scene: without a call.
  ahead_.reset();
  // Tear down without callbacks into half-destroyed state: components first, then objects.
  for (auto& slot : object_slots_) {
    if (slot.object) slot.object->components_.clear();
  }
}

Prefs& World::prefs() {
  if (!prefs_) {
    fallback_store_ = std::make_unique<MemoryPrefsStore>();
    fallback_prefs_ = std::make_unique<Prefs>(*fallback_store_);
    prefs_ = fallback_prefs_.get();
  }
  return *prefs_;
}

SystemServices& World::system() {
  if (!system_) {
    fallback_system_ = std::make_unique<HeadlessSystem>();
    fallback_system_->SetTrace(&trace_);
    system_ = fallback_system_.get();
  }
  return *system_;
}

void World::SetTimeScale(float scale) {
  if (scale == clock_.time_scale) return;
  clock_.time_scale = scale;
  trace_.Emit("timescale", {{"value", scale}});
}

// ---------------------------------------------------------------- objects

GameObject& World::CreateObject(std::string name, GameObject* parent) {
  GameObject& o = NewObject(std::move(name));
  if (parent) o.transform_.SetParent(&parent->transform_, false);
  tagged_[o.tag_].Insert(o.order_, &o);
  return o;
}

GameObject& World::NewObject(std::string name) {
  const ObjectId id = ReserveObjectSlot();
  ObjectSlot& slot = object_slots_[id.index];
  slot.object = std::make_unique<GameObject>(*this, id, std::move(name));
  GameObject& o = *slot.object;
  o.order_ = next_order_++;
  objects_.push_back(&o);
  object_orders_.push_back(o.order_);
  return o;
}

namespace {

// A freed slot's index if there is one, else a new slot at the end.
template <typename Slots>
std::uint32_t TakeWorldSlot(std::vector<std::uint32_t>& free, Slots& slots) {
  if (free.empty()) {
    slots.emplace_back();
    return static_cast<std::uint32_t>(slots.size() - 1);
  }
  const std::uint32_t index = free.back();
  free.pop_back();
  return index;
}

}  // namespace

ObjectId World::ReserveObjectSlot() {
  const std::uint32_t index = TakeWorldSlot(free_objects_, object_slots_);
  return ObjectId{index, object_slots_[index].generation};
}

ComponentId World::ReserveComponentSlot() {
  const std::uint32_t index = TakeWorldSlot(free_components_, component_slots_);
  return ComponentId{index, component_slots_[index].generation};
}

// Empties the slot with a new generation, so that no id made for what it held (or was
// reserved for) ever finds what comes next.
void World::ReleaseObjectSlot(std::uint32_t index) {
  ObjectSlot& slot = object_slots_[index];
  ++slot.generation;
  free_objects_.push_back(index);
  slot.object.reset();
}

void World::ReleaseComponentSlot(std::uint32_t index) {
  ComponentSlot& slot = component_slots_[index];
  slot.component = nullptr;
  ++slot.generation;
  free_components_.push_back(index);
}

GameObject* World::Get(ObjectId id) const {
  if (id.index >= object_slots_.size()) return nullptr;
  const ObjectSlot& s = object_slots_[id.index];
  return s.generation == id.generation ? s.object.get() : nullptr;
}

Component* World::GetComponent(ComponentId id) const {
  if (id.index >= component_slots_.size()) return nullptr;
  const ComponentSlot& s = component_slots_[id.index];
  return s.generation == id.generation ? s.component : nullptr;
}

Component& World::Attach(GameObject& object, std::unique_ptr<Component> component,
                         std::type_index type) {
  if (!component->type_ && registry_) component->type_ = registry_->Find(type);
  return AttachNow(object, std::move(component));
}

Component& World::Attach(GameObject& object, std::unique_ptr<Component> component,
                         const ComponentType& type) {
  if (!component->type_) component->type_ = &type;
  return AttachNow(object, std::move(component));
}

Component& World::AttachNow(GameObject& object, std::unique_ptr<Component> component) {
  Component& c = *component;
  c.id_ = ReserveComponentSlot();
  component_slots_[c.id_.index].component = &c;
  c.object_ = &object;
  c.transform_ = &object.transform();
  c.world_ = this;
  c.created_ = c.started_ = c.live_ = c.destroying_ = false;
  c.order_ = next_component_order_++;
  object.components_.push_back(std::move(component));
  if (building_ == 0 && object.active_in_hierarchy()) CreateAndEnable(c);
  return c;
}

void World::CreateAndEnable(Component& c) {
  if (!c.created_) {
    c.created_ = true;
    c.Created();
  }
  // Created() may have disabled it or deactivated its object.
  if (c.enabled_ && !c.destroying_ && c.object_->active_in_hierarchy()) EnableComponent(c);
}

void World::Relist(Component& c) {
  const bool callable = c.live_ && !c.destroying_;
  if (callable && !c.started_) {
    starts_.Insert(c.order_, &c);
  } else {
    starts_.Remove(c.order_);
  }
  if (callable && c.started_) {
    updates_.Insert(c.order_, &c);
  } else {
    updates_.Remove(c.order_);
  }
}

void World::EnableComponent(Component& c) {
  if (c.live_) return;
  c.live_ = true;
  Relist(c);
  c.Enabled();
}

void World::DisableComponent(Component& c) {
  if (!c.live_) return;
  c.live_ = false;
  Relist(c);
  c.Disabled();
}

void World::SetEnabled(Component& c, bool on) {
  if (c.enabled_ == on) return;
  c.enabled_ = on;
  if (building_ > 0 || c.destroying_ || !c.object_->active_in_hierarchy()) return;
  if (on) {
    CreateAndEnable(c);
  } else {
    DisableComponent(c);
  }
}

void World::SetActive(GameObject& object, bool on) {
  if (object.active_self_ == on) return;
  const bool parent_active = !object.parent() || object.parent()->active_in_hierarchy();
  object.active_self_ = on;
  RefreshActive(object);
  if (building_ > 0 || !parent_active) return;
  if (on) {
    ActivateTree(object);
  } else {
    DeactivateTree(object);
  }
}

void World::RefreshActive(GameObject& object) {
  const GameObject* up = object.parent();
  const bool now = object.active_self_ && (!up || up->active_in_hierarchy_);
  // Unchanged here means unchanged below: a child's answer depends only on this one's.
  if (now == object.active_in_hierarchy_) return;
  object.active_in_hierarchy_ = now;
  for (Transform* t : object.transform_.children()) RefreshActive(t->object());
}

void World::ActivateTree(GameObject& object) {
  if (!object.active_self_ || object.destroy_pending_) return;
  TraceActive(object, true);
  // Index loop: callbacks may add components or children.
  for (std::size_t i = 0; i < object.components_.size(); ++i) {
    Component& c = *object.components_[i];
    if (!c.destroying_) CreateAndEnable(c);
    if (!object.active_in_hierarchy()) return;  // a callback switched it off again
  }
  const auto children = object.transform_.children();  // callbacks may change the list
  for (Transform* t : children) {
    if (!object.active_in_hierarchy()) return;
    ActivateTree(t->object());
  }
}

void World::DeactivateTree(GameObject& object) {
  for (std::size_t i = 0; i < object.components_.size(); ++i) {
    DisableComponent(*object.components_[i]);
  }
  scheduler_.StopObject(object.id_);
  const auto children = object.transform_.children();  // callbacks may change the list
  for (Transform* t : children) {
    if (t->object().active_self_) DeactivateTree(t->object());
  }
  TraceActive(object, false);
}

void World::EndBuild(const std::vector<GameObject*>& roots) {
  assert(building_ > 0 && "EndBuild without BeginBuild");
  if (--building_ > 0) return;
  std::vector<ObjectRef> refs;
  for (GameObject* r : roots) refs.emplace_back(r);
  for (auto& r : refs) {
    GameObject* o = r.get();
    if (o && o->active_in_hierarchy()) ActivateTree(*o);
  }
}

void World::TraceActive(GameObject& object, bool active) {
  if (!trace_.objects()) return;
  nlohmann::ordered_json f{{"object", object.name()}, {"active", active}};
  if (active) {
    for (auto& c : object.components_) {
      if (auto rect = c->ScreenRect(); rect) {
        f["rect"] = {(*rect)[0], (*rect)[1], (*rect)[2], (*rect)[3]};
        break;
      }
    }
  }
  trace_.Emit("object", std::move(f));
}

void World::SetInputBlocked(std::string_view by, bool blocked) {
  auto it = std::find(input_blockers_.begin(), input_blockers_.end(), by);
  if (blocked && it == input_blockers_.end()) input_blockers_.emplace_back(by);
  if (!blocked && it != input_blockers_.end()) input_blockers_.erase(it);
}

void World::KeepAcrossScenes(GameObject& object) {
  if (object.parent()) {
    log_.Warning("ENGINE: only root objects are kept across scenes: " + object.name());
    return;
  }
  object.keep_ = true;
}

void World::Destroy(GameObject& object) {
  if (object.destroy_pending_) return;
  object.destroy_pending_ = true;
  pending_destroy_.push_back(object.id_);
}

void World::Destroy(Component& component) {
  pending_component_destroy_.push_back(component.id_);
}

void World::FlushDestroys() {
  while (!pending_destroy_.empty() || !pending_component_destroy_.empty()) {
    auto comps = std::move(pending_component_destroy_);
    pending_component_destroy_.clear();
    for (ComponentId id : comps) {
      if (Component* c = GetComponent(id)) DestroyComponentNow(*c);
    }
    auto objs = std::move(pending_destroy_);
    pending_destroy_.clear();
    for (ObjectId id : objs) {
      if (GameObject* o = Get(id)) DestroyNow(*o);
    }
  }
}

void World::DestroyComponentNow(Component& c) {
  if (c.destroying_) return;
  c.destroying_ = true;
  DisableComponent(c);
  if (c.created_) c.Destroyed();
  scheduler_.StopComponent(c.id_);
  scheduler_.DropInvokes(c.id_);
  GameObject& o = *c.object_;
  ReleaseComponentSlot(c.id_.index);
  auto it = std::find_if(o.components_.begin(), o.components_.end(),
                         [&](const auto& u) { return u.get() == &c; });
  if (it != o.components_.end()) o.components_.erase(it);
}

void World::DestroyNow(GameObject& object) {
  // Children first.
  const auto children = object.transform_.children();  // callbacks may change the list
  for (auto it = children.rbegin(); it != children.rend(); ++it) DestroyNow((*it)->object());
  object.destroy_pending_ = true;
  const bool was_active = object.active_in_hierarchy();
  for (auto& c : object.components_) {
    c->destroying_ = true;
    DisableComponent(*c);
  }
  for (auto& c : object.components_) {
    if (c->created_) c->Destroyed();
  }
  if (was_active) TraceActive(object, false);
  scheduler_.StopObject(object.id_);
  for (auto& c : object.components_) {
    scheduler_.StopComponent(c->id_);
    scheduler_.DropInvokes(c->id_);
    ReleaseComponentSlot(c->id_.index);
  }
  object.transform_.SetParent(nullptr, false);
  if (auto it = tagged_.find(object.tag_); it != tagged_.end()) it->second.Remove(object.order_);
  // The list is in creation order, holes keeping their numbers: the object's entry is found
  // by its own.
  const auto at = std::lower_bound(object_orders_.begin(), object_orders_.end(), object.order_);
  assert(at != object_orders_.end() && *at == object.order_);
  objects_[static_cast<std::size_t>(at - object_orders_.begin())] = nullptr;
  ++object_holes_;
  dirty_ = true;
  ReleaseObjectSlot(object.id_.index);  // the object itself goes here
}

void World::Compact() {
  if (!dirty_ || passes_ > 0) return;
  // Holes are closed once they are a good part of the list, so that a copy made and
  // destroyed every frame (confetti) does not cost a walk over every object.
  if (object_holes_ > 0 && object_holes_ * 4 >= objects_.size() + 256) {
    std::size_t kept = 0;
    for (std::size_t i = 0; i < objects_.size(); ++i) {
      if (!objects_[i]) continue;
      objects_[kept] = objects_[i];
      object_orders_[kept] = object_orders_[i];
      ++kept;
    }
    objects_.resize(kept);
    object_orders_.resize(kept);
    object_holes_ = 0;
  }
  for (auto it = tagged_.begin(); it != tagged_.end();) {
    it->second.Compact();
    it = it->second.empty() ? tagged_.erase(it) : std::next(it);
  }
  dirty_ = false;
}

GameObject* World::Instantiate(std::string_view template_name, const glm::vec3& position,
                               const glm::quat& rotation, GameObject* parent) {
  GameObject* o = nullptr;
  if (scenes_) {
    o = scenes_->InstantiateTemplate(*this, template_name, parent, [&](GameObject& root) {
      root.transform().SetPosition(position);
      root.transform().SetRotation(rotation);
    });
  }
  // A template that exists but is broken has been reported as a content error already.
  if (!o && content_error_.empty())
    log_.Error("ENGINE: no template named \"" + std::string(template_name) + "\"");
  return o;
}

// ---------------------------------------------------------------- finds

GameObject* World::Find(std::string_view name) const {
  for (GameObject* o : objects_) {
    if (o && !o->destroy_pending_ && o->name() == name && o->active_in_hierarchy()) return o;
  }
  return nullptr;
}

GameObject* World::FindWithTag(std::string_view tag) const {
  auto it = tagged_.find(tag);
  if (it == tagged_.end()) return nullptr;
  return it->second.FindIf(
      [](GameObject* o) { return !o->destroy_pending_ && o->active_in_hierarchy(); });
}

std::vector<GameObject*> World::FindAllWithTag(std::string_view tag) const {
  std::vector<GameObject*> out;
  auto it = tagged_.find(tag);
  if (it == tagged_.end()) return out;
  it->second.FindIf([&out](GameObject* o) {
    if (!o->destroy_pending_ && o->active_in_hierarchy()) out.push_back(o);
    return false;
  });
  return out;
}

void World::Retag(GameObject& object, std::string tag) {
  if (tag == object.tag_) return;
  if (auto it = tagged_.find(object.tag_); it != tagged_.end()) {
    it->second.Remove(object.order_);
    dirty_ = true;
  }
  object.tag_ = std::move(tag);
  // A destroyed object has left the index for good; one waiting to go stays findable by
  // nothing anyway.
  if (Get(object.id_) == &object) tagged_[object.tag_].Insert(object.order_, &object);
}

std::vector<GameObject*> World::Roots() const {
  std::vector<GameObject*> out;
  for (GameObject* o : objects_) {
    if (o && !o->parent()) out.push_back(o);
  }
  return out;
}

// ---------------------------------------------------------------- frame

void World::RunSystems(Phase phase) {
  for (auto& s : systems_) {
    if (s.phase == phase && (!paused_ || s.system->RunsWhilePaused())) s.system->Run(*this);
  }
}

void World::SetPaused(bool paused) {
  if (paused == paused_) return;
  paused_ = paused;
  trace_.Emit("pause", {{"paused", paused}});
}

// Both passes see the components that existed when the pass began, in creation order, each
// as it stands when the pass reaches it: one switched on later in the order is called this
// pass, one switched on earlier waits for the next.
void World::RunStarts() {
  ++passes_;
  starts_.Walk(next_component_order_, [this](Component* c) {
    if (c->started_ || !c->live_ || c->destroying_) return;
    c->started_ = true;
    Relist(*c);
    c->Start();
  });
  starts_.Compact();
  --passes_;
}

void World::RunUpdates() {
  ++passes_;
  updates_.Walk(next_component_order_, [](Component* c) {
    if (!c->started_ || !c->live_ || c->destroying_) return;
    c->Update();
  });
  updates_.Compact();
  --passes_;
}

void World::Step(float real_dt) {
  clock_.Advance(real_dt, paused_);
  if (paused_ || input_blocked()) {
    input_.Suspend(*this);
  } else {
    input_.Process(*this);
  }
  RunSystems(Phase::Triggers);
  // A pause that began during this frame holds back the rest of the game's work at once.
  if (!paused_) RunStarts();
  if (!paused_) RunUpdates();
  if (!paused_) scheduler_.RunDue();
  RunSystems(Phase::Tweens);
  RunSystems(Phase::Executor);
  FlushDestroys();
  // A load whose files are still arriving waits for them; the scene on screen goes on.
  const bool waits = pending_scene_ && scenes_ && !scenes_->Arrived(*pending_scene_);
  if (waits && waiting_scene_ != *pending_scene_) {
    waiting_scene_ = *pending_scene_;
    waiting_since_ = clock_.real_time;
    log_.Info("SCENE: \"" + scenes_->SceneNames()[static_cast<std::size_t>(waiting_scene_)] +
              "\" waits for its files to arrive");
  }
  if (pending_scene_ && !waits) {
    const int position = *pending_scene_;
    pending_scene_.reset();
    waiting_scene_ = -1;
    LoadSceneNow(position);
  } else if (ahead_building_ && scenes_ && clock_.frame > loaded_in_frame_ + 1) {
    // The frame that loaded a scene and the scene's first (which starts its components) have
    // done enough; any later one gives the scene ahead a slice, paused ones too: nothing of it
    // can be seen or heard.
    if (scenes_->BuildAhead(*this, ahead_position_)) ahead_building_ = false;
  }
  Compact();
}

// ---------------------------------------------------------------- scenes

int World::scene_count() const {
  return scenes_ ? static_cast<int>(scenes_->SceneNames().size()) : 0;
}

int World::ScenePosition(std::string_view name) const {
  if (!scenes_) return -1;
  const auto& names = scenes_->SceneNames();
  auto it = std::find(names.begin(), names.end(), name);
  return it == names.end() ? -1 : static_cast<int>(it - names.begin());
}

bool World::HasScene(std::string_view name) const {
  return ScenePosition(name) >= 0;
}

void World::LoadScene(std::string_view name) {
  const int position = ScenePosition(name);
  if (position < 0) {
    log_.Error("SCENE: no scene named \"" + std::string(name) + "\" in the scene list");
    return;
  }
  pending_scene_ = position;
}

void World::LoadScene(int position) {
  if (position < 0 || position >= scene_count()) {
    log_.Error("SCENE: no scene at position " + std::to_string(position) + " of the scene list");
    return;
  }
  pending_scene_ = position;
}

void World::SetSceneSource(SceneSource* source) {
  // Even for the same pointer: it may be a new source where an old one was.
  DropSceneAhead();
  scenes_ = source;
}

void World::ReadSceneAhead(std::string_view name) {
  const int position = ScenePosition(name);
  if (position < 0) return;
  // One scene is built ahead at a time: the last one asked for. A scene the source never
  // builds ahead costs nothing here but the hint.
  if (position != ahead_position_) DropSceneAhead();
  ahead_position_ = position;
  ahead_building_ = true;
  scenes_->ReadAhead(position);
}

void World::DropSceneAhead() {
  ahead_position_ = -1;
  ahead_building_ = false;
  ahead_.reset();  // deletes what it built, with no call of any kind
}

std::size_t World::objects_built_ahead() const {
  return ahead_ ? ahead_->objects_built() : 0;
}

std::span<GameObject* const> World::built_ahead() const {
  if (!ahead_ || ahead_building_) return {};
  return ahead_->objects();
}

void World::UnloadScene() {
  for (GameObject* root : Roots()) {
    if (!root->keep_) DestroyNow(*root);
  }
  FlushDestroys();
}

void World::LoadSceneNow(int position) {
  assert(scenes_ && "LoadSceneNow needs a scene source: call SetSceneSource first");
  if (position < 0 || position >= scene_count()) return;
  if (std::string error; !scenes_->Prepare(position, &error)) {
    ReportContentError(error);
    return;
  }
  // What was built ahead for another scene goes unseen. For this one it stays for the source
  // to adopt; the hint is spent either way, so that the new scene may give one of its own.
  if (position != ahead_position_) ahead_.reset();
  ahead_position_ = -1;
  ahead_building_ = false;
  UnloadScene();
  loaded_in_frame_ = clock_.frame;
  scene_position_ = position;
  scene_name_ = scenes_->SceneNames()[static_cast<std::size_t>(position)];
  ++scene_loads_;
  trace_.Emit("scene", {{"name", scene_name_}, {"position", position}});
  scenes_->Instantiate(*this, position);
  Compact();
}

}  // namespace tb
