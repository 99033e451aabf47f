#include "engine/world.h"

#include <algorithm>

#include "engine/registry.h"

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

World::World() : World(Config{}) {}

World::World(Config config) : config_(config), random_(config.seed), scheduler_(clock_) {
  clock_.max_delta = config.max_delta;
  trace_.SetClock([this] {
    return std::pair<std::uint64_t, double>{clock_.frame, clock_.real_time};
  });
}

World::~World() {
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
  std::uint32_t index;
  if (!free_objects_.empty()) {
    index = free_objects_.back();
    free_objects_.pop_back();
  } else {
    index = static_cast<std::uint32_t>(object_slots_.size());
    object_slots_.emplace_back();
  }
  ObjectSlot& slot = object_slots_[index];
  slot.object =
      std::make_unique<GameObject>(*this, ObjectId{index, slot.generation}, std::move(name));
  GameObject& o = *slot.object;
  o.order_ = next_order_++;
  if (parent) o.transform_.SetParent(&parent->transform_, false);
  o.list_index_ = objects_.size();
  objects_.push_back(&o);
  return o;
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
  std::uint32_t index;
  if (!free_components_.empty()) {
    index = free_components_.back();
    free_components_.pop_back();
  } else {
    index = static_cast<std::uint32_t>(component_slots_.size());
    component_slots_.emplace_back();
  }
  Component& c = *component;
  component_slots_[index].component = &c;
  c.id_ = ComponentId{index, component_slots_[index].generation};
  c.object_ = &object;
  c.world_ = this;
  c.created_ = c.started_ = c.live_ = c.destroying_ = false;
  if (!c.type_ && registry_) c.type_ = registry_->Find(type);
  object.components_.push_back(std::move(component));
  c.list_index_ = components_.size();
  components_.push_back(&c);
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

void World::EnableComponent(Component& c) {
  if (c.live_) return;
  c.live_ = true;
  c.Enabled();
}

void World::DisableComponent(Component& c) {
  if (!c.live_) return;
  c.live_ = false;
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
  if (building_ > 0 || !parent_active) return;
  if (on) {
    ActivateTree(object);
  } else {
    DeactivateTree(object);
  }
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
  std::vector<Transform*> children = object.transform_.children();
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
  std::vector<Transform*> children = object.transform_.children();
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
  ComponentSlot& slot = component_slots_[c.id_.index];
  slot.component = nullptr;
  ++slot.generation;
  free_components_.push_back(c.id_.index);
  components_[c.list_index_] = nullptr;
  dirty_ = true;
  auto it = std::find_if(o.components_.begin(), o.components_.end(),
                         [&](const auto& u) { return u.get() == &c; });
  if (it != o.components_.end()) o.components_.erase(it);
}

void World::DestroyNow(GameObject& object) {
  // Children first.
  std::vector<Transform*> children = object.transform_.children();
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
    ComponentSlot& slot = component_slots_[c->id_.index];
    slot.component = nullptr;
    ++slot.generation;
    free_components_.push_back(c->id_.index);
    components_[c->list_index_] = nullptr;
  }
  object.transform_.SetParent(nullptr, false);
  objects_[object.list_index_] = nullptr;
  dirty_ = true;
  ObjectSlot& slot = object_slots_[object.id_.index];
  ++slot.generation;
  free_objects_.push_back(object.id_.index);
  slot.object.reset();
}

void World::Compact() {
  if (!dirty_ || passes_ > 0) return;
  std::erase(objects_, nullptr);
  std::erase(components_, nullptr);
  for (std::size_t i = 0; i < objects_.size(); ++i) objects_[i]->list_index_ = i;
  for (std::size_t i = 0; i < components_.size(); ++i) components_[i]->list_index_ = i;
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
  if (!o) log_.Error("ENGINE: no template named \"" + std::string(template_name) + "\"");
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
  for (GameObject* o : objects_) {
    if (o && !o->destroy_pending_ && o->tag() == tag && o->active_in_hierarchy()) return o;
  }
  return nullptr;
}

std::vector<GameObject*> World::FindAllWithTag(std::string_view tag) const {
  std::vector<GameObject*> out;
  for (GameObject* o : objects_) {
    if (o && !o->destroy_pending_ && o->tag() == tag && o->active_in_hierarchy()) out.push_back(o);
  }
  return out;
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

void World::RunStarts() {
  ++passes_;
  const std::size_t n = components_.size();
  for (std::size_t i = 0; i < n; ++i) {
    Component* c = components_[i];
    if (!c || c->started_ || !c->live_ || c->destroying_) continue;
    c->started_ = true;
    c->Start();
  }
  --passes_;
}

void World::RunUpdates() {
  ++passes_;
  const std::size_t n = components_.size();
  for (std::size_t i = 0; i < n; ++i) {
    Component* c = components_[i];
    if (!c || !c->started_ || !c->live_ || c->destroying_) continue;
    c->Update();
  }
  --passes_;
}

void World::Step(float real_dt) {
  clock_.Advance(real_dt, paused_);
  if (paused_) {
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
  if (pending_scene_) {
    const int position = *pending_scene_;
    pending_scene_.reset();
    LoadSceneNow(position);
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

void World::UnloadScene() {
  for (GameObject* root : Roots()) {
    if (!root->keep_) DestroyNow(*root);
  }
  FlushDestroys();
}

void World::LoadSceneNow(int position) {
  assert(scenes_ && "LoadSceneNow needs a scene source: call SetSceneSource first");
  if (position < 0 || position >= scene_count()) return;
  UnloadScene();
  scene_position_ = position;
  scene_name_ = scenes_->SceneNames()[static_cast<std::size_t>(position)];
  ++scene_loads_;
  trace_.Emit("scene", {{"name", scene_name_}, {"position", position}});
  scenes_->Instantiate(*this, position);
  Compact();
}

}  // namespace tb
