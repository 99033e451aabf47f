// The world: every scene object, the frame loop, clocks, scenes and per-world state.
//
// One frame (World::Step), in this order:
//   1. clocks advance
//   2. input: platform events become pointer/key state; pointer events are dispatched
//   3. triggers (enter/stay/leave)                       [systems in Phase::Triggers]
//   4. Start() of components enabled and not yet started
//   5. Update() of every enabled, started component, in creation order
//   6. timed sequences and delayed calls due now
//   7. tweens advance                                      [Phase::Tweens]
//   8. the ad SDKs' main-thread executor                   [Phase::Executor]
//   9. pending destructions (Disabled, then Destroyed, children first)
//  10. a pending scene load
// The front end then draws and mixes audio. A frame that neither loaded a scene nor was a
// scene's first then builds a slice of the scene a loading screen leads to, if one said so
// (ReadSceneAhead): objects nothing in the world can see or call until the load adopts them
// (scene_builder.h).
//
// Changes made inside callbacks that would disturb a pass in progress (destruction, scene
// loads) wait for their phase; creation and activation take effect at once.
//
// Paused (SetPaused: something covers the whole screen, as a phone pauses an app under a
// full-screen ad): frames and real time go on, but the game's own work stands still. A
// paused frame counts no game time, dispatches no pointer events or keys (a press held when
// the pause began is cancelled: up and drag end, never a click), and skips steps 3 to 7;
// systems that say RunsWhilePaused (the ad stand-ins, the ad executor) still run, and so do
// pending destructions and scene loads that they request. The time scale is left alone.
#pragma once

#include <cassert>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "engine/clock.h"
#include "engine/component.h"
#include "engine/handle.h"
#include "engine/input.h"
#include "engine/log.h"
#include "engine/object.h"
#include "engine/ordered_list.h"
#include "engine/prefs.h"
#include "engine/random.h"
#include "engine/scheduler.h"
#include "engine/system_services.h"
#include "engine/trace.h"

namespace tb {

class ComponentRegistry;
class SceneBuilder;
class World;

// Builds a scene (by its position in the scene list) into a world.
class SceneSource {
 public:
  virtual ~SceneSource() = default;
  virtual const std::vector<std::string>& SceneNames() const = 0;
  // Makes the scene ready to build (reading and checking it now if that has not happened
  // yet); false, with the reason in `error`, when it cannot be built.
  virtual bool Prepare(int /*position*/, std::string* /*error*/) { return true; }
  // A hint that the scene will be wanted soon: a source may start reading it in the
  // background. Never changes what Prepare answers.
  virtual void ReadAhead(int /*position*/) {}
  // Called once a frame after ReadAhead until it answers true: a source may build a slice of
  // the scene ahead (World::build_ahead_steps of it) into the world's storage for a scene built
  // ahead, which Instantiate then adopts. True once there is nothing more to build (all built,
  // or nothing to build from: the file is not read yet by a background read, or is broken).
  virtual bool BuildAhead(World& /*world*/, int /*position*/) { return true; }
  // Whether the scene's files are all here. A build that fetches part of its content after
  // it starts (the browser page) has some still arriving for a while; a load of such a scene
  // waits for them, the scene on screen (a loading screen, say) going on meanwhile, instead
  // of reading a file that is not there yet as a broken one.
  virtual bool Arrived(int /*position*/) const { return true; }
  virtual void Instantiate(World& world, int position) = 0;
  // Copies the named template under `parent`; `place` may pose the copy's root before its
  // components are created. Null when there is no such template.
  virtual GameObject* InstantiateTemplate(World& world, std::string_view name, GameObject* parent,
                                          const std::function<void(GameObject&)>& place) = 0;
};

// An engine module that runs at a fixed point of the frame.
class FrameSystem {
 public:
  virtual ~FrameSystem() = default;
  virtual void Run(World& world) = 0;
  // True for modules that are not the game's own work (the ad stand-ins, the ad executor):
  // they run in paused frames too.
  virtual bool RunsWhilePaused() const { return false; }
};

// Passive modules are owned by the world but never run (raycasters, asset caches).
enum class Phase { Triggers, Tweens, Executor, Passive };

// Weak reference to an object: reads as null once the object is destroyed.
class ObjectRef {
 public:
  ObjectRef() = default;
  ObjectRef(World* world, ObjectId id) : world_(world), id_(id) {}
  explicit ObjectRef(GameObject* object);
  GameObject* get() const;
  GameObject* operator->() const { return get(); }
  explicit operator bool() const { return get() != nullptr; }
  ObjectId id() const { return id_; }
  friend bool operator==(const ObjectRef& a, const ObjectRef& b) { return a.id_ == b.id_; }

 private:
  World* world_ = nullptr;
  ObjectId id_;
};

// Weak reference to a component of type T.
template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(T* component);  // NOLINT: implicit from a live component
  T* get() const;
  T* operator->() const { return get(); }
  T& operator*() const { return *get(); }
  explicit operator bool() const { return get() != nullptr; }
  ComponentId id() const { return id_; }

 private:
  World* world_ = nullptr;
  ComponentId id_;
};

struct ScreenSize {
  int width = 720;  // logical pixels
  int height = 1280;
};

class World {
 public:
  struct Config {
    std::uint32_t seed = 0;         // random generator seed
    float max_delta = 1.0f / 3.0f;  // longest frame time counted, seconds
    // Steps (making an object, making a component, setting a component's fields) of a
    // scene built ahead per frame: some 50 microseconds of a loading frame.
    std::size_t build_ahead_steps = 512;
  };

  World();
  explicit World(Config config);
  ~World();
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  // --- Services the world was given (not owned) ---
  void SetPrefs(Prefs* prefs) { prefs_ = prefs; }
  Prefs& prefs();
  void SetSystem(SystemServices* system) { system_ = system; }
  SystemServices& system();
  void SetRegistry(const ComponentRegistry* registry) { registry_ = registry; }
  const ComponentRegistry* registry() const { return registry_; }
  // A scene built ahead from the previous source is dropped.
  void SetSceneSource(SceneSource* source);
  SceneSource* scene_source() const { return scenes_; }

  // Copies a template (content/templates/NAME.json) at a world pose under `parent`;
  // the copy's components are created and enabled at once. Null (and a log line) when the
  // template does not exist.
  GameObject* Instantiate(std::string_view template_name, const glm::vec3& position,
                          const glm::quat& rotation, GameObject* parent = nullptr);

  Log& log() { return log_; }
  Trace& trace() { return trace_; }
  Random& random() { return random_; }
  Clock& clock() { return clock_; }
  const Clock& clock() const { return clock_; }
  Input& input() { return input_; }
  Scheduler& scheduler() { return scheduler_; }
  ScreenSize& screen() { return screen_; }

  float delta_time() const { return clock_.delta; }
  float time_scale() const { return clock_.time_scale; }
  void SetTimeScale(float scale);

  // --- Frame ---
  void Step(float real_dt);
  // Pauses or resumes the game's own work from the next phase on (a "pause" trace line on
  // each change).
  void SetPaused(bool paused);
  bool paused() const { return paused_; }
  // Keeps the game's input from it while a screen it does not pause for covers it (the
  // consent form, the age screen, the parental gate): its frames run on, but take pointer
  // events and keys as a paused frame does (dropped; a held press cancelled, never a click).
  // Each screen says so for itself, by name; input is blocked while any does.
  void SetInputBlocked(std::string_view by, bool blocked);
  bool input_blocked() const { return !input_blockers_.empty(); }
  std::uint64_t frame() const { return clock_.frame; }

  // --- Objects ---
  GameObject& CreateObject(std::string name, GameObject* parent = nullptr);
  GameObject* Get(ObjectId id) const;
  Component* GetComponent(ComponentId id) const;
  // Destroys the object and its children after this frame's callbacks.
  void Destroy(GameObject& object);
  void Destroy(Component& component);
  void SetActive(GameObject& object, bool on);
  void SetEnabled(Component& component, bool on);
  // Keeps a root object (and its children) across scene loads.
  void KeepAcrossScenes(GameObject& object);

  template <class T, class... Args>
  T* AddComponent(GameObject& object, Args&&... args) {
    auto c = std::make_unique<T>(std::forward<Args>(args)...);
    T* raw = c.get();
    Attach(object, std::move(c), std::type_index(typeid(T)));
    return raw;
  }
  // Attaches a component made elsewhere (the content loader, copies).
  Component& Attach(GameObject& object, std::unique_ptr<Component> component, std::type_index type);
  // The same, with the component's type already known (the loader: no lookup per copy).
  Component& Attach(GameObject& object, std::unique_ptr<Component> component,
                    const ComponentType& type);

  // While building (content loading), lifecycle calls wait until EndBuild, which runs them
  // for the given roots in order.
  void BeginBuild() { ++building_; }
  void EndBuild(const std::vector<GameObject*>& roots);

  // Finds see only objects active in hierarchy, in creation order.
  GameObject* Find(std::string_view name) const;
  GameObject* FindWithTag(std::string_view tag) const;
  std::vector<GameObject*> FindAllWithTag(std::string_view tag) const;
  template <class T>
  T* FindObjectOfType() const {
    for (GameObject* o : objects_) {
      if (!o || !o->active_in_hierarchy()) continue;
      if (T* t = o->GetComponent<T>()) return t;
    }
    return nullptr;
  }
  template <class T>
  std::vector<T*> FindObjectsOfType() const {
    std::vector<T*> out;
    for (GameObject* o : objects_) {
      if (!o || !o->active_in_hierarchy()) continue;
      for (auto& c : o->components()) {
        if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
      }
    }
    return out;
  }
  // Engine-internal: works out again whether the object (and so its children) is active in
  // hierarchy, after its own flag or its parent changed.
  void RefreshActive(GameObject& object);
  // Components the next passes will call (for tests and tools).
  std::size_t start_pending_count() const { return starts_.size(); }
  std::size_t update_count() const { return updates_.size(); }

  // Every live object in creation order (inactive too); for renderers and tools.
  const std::vector<GameObject*>& objects() const { return objects_; }
  std::vector<GameObject*> Roots() const;

  // --- Scenes ---
  // Requests a load at the end of this frame; an unknown name logs an error and does nothing.
  // A scene whose files are still arriving (SceneSource::Arrived) is loaded at the end of the
  // frame they are all here, the scene on screen going on until then.
  void LoadScene(std::string_view name);
  void LoadScene(int position);
  // Real seconds a requested load has waited so far for its files to arrive (since the end
  // of the frame that first found them missing); 0 while none waits. What a screen shows
  // a player who waits longer than they should (the page's package lost on the way).
  double arrival_wait() const {
    return waiting_scene_ < 0 ? 0.0 : clock_.real_time - waiting_since_;
  }
  bool HasScene(std::string_view name) const;
  int ScenePosition(std::string_view name) const;  // -1 when absent
  const std::string& active_scene_name() const { return scene_name_; }
  int active_scene_position() const { return scene_position_; }
  // Scenes loaded so far (a reload of the same scene counts): tells "still the scene that
  // asked" from a later one.
  std::uint64_t scene_loads() const { return scene_loads_; }
  int scene_count() const;
  // Loads at once, outside any frame (start-up and tests). A scene that cannot be built
  // (its file is broken) leaves the world as it was and sets content_error().
  void LoadSceneNow(int position);
  // Lets the scene source start reading a scene that will be loaded soon (a loading screen
  // knows where it leads), and build its objects ahead a slice a frame once it is read (the
  // source says how: SceneSource::BuildAhead); the load of that scene then adopts them, the
  // load of another drops them. Unknown names are ignored here and reported by the load.
  void ReadSceneAhead(std::string_view name);
  std::size_t build_ahead_steps() const { return config_.build_ahead_steps; }
  // Objects of the scene built ahead so far, not yet loaded (for tests and tools).
  std::size_t objects_built_ahead() const;
  // The objects of the scene built ahead, once all of it is built (every field set), in its
  // file's order; none while it is being built, or when there is none. Nothing in them is
  // live (no handle reaches them, no call has run): a renderer reads them to make what the
  // scene's first frame will show before its load (SceneRenderer::PrepareAhead).
  std::span<GameObject* const> built_ahead() const;
  // The first content failure met while running (a scene or template file that could not be
  // read or checked), one line naming the file and the place; empty while all is well. The
  // engine does not log it: the program reports it and stops, as for bad content at start-up.
  const std::string& content_error() const { return content_error_; }
  void ReportContentError(const std::string& error) {
    if (content_error_.empty()) content_error_ = error;
  }

  // --- Per-world class-wide state: one T per world, made on first use ---
  // Found by a number each type draws once per process, not by hashing its name: some of
  // these are asked for once per component built or per frame.
  template <class T>
  T& Statics() {
    const std::size_t index = StaticsIndex<T>();
    if (index >= statics_.size()) statics_.resize(index + 1);
    auto& slot = statics_[index];
    if (!slot) slot = std::make_unique<Holder<T>>();
    return static_cast<Holder<T>*>(slot.get())->value;
  }

  // --- Engine modules ---
  template <class T>
  T& AddSystem(Phase phase, std::unique_ptr<T> system) {
    T& ref = *system;
    systems_.push_back({phase, std::type_index(typeid(T)), std::move(system)});
    return ref;
  }
  template <class T>
  T* GetSystem() const {
    for (auto& s : systems_) {
      if (s.type == std::type_index(typeid(T))) return static_cast<T*>(s.system.get());
    }
    return nullptr;
  }

 private:
  struct HolderBase {
    virtual ~HolderBase() = default;
  };
  template <class T>
  struct Holder : HolderBase {
    T value{};
  };
  static std::size_t NewStaticsIndex();
  template <class T>
  static std::size_t StaticsIndex() {
    static const std::size_t index = NewStaticsIndex();
    return index;
  }
  struct ObjectSlot {
    std::uint32_t generation = 0;
    std::unique_ptr<GameObject> object;
  };
  struct ComponentSlot {
    std::uint32_t generation = 0;
    Component* component = nullptr;
  };
  struct SystemEntry {
    Phase phase;
    std::type_index type;
    std::unique_ptr<FrameSystem> system;
  };

  void RunSystems(Phase phase);
  void RunStarts();
  void RunUpdates();
  void ActivateTree(GameObject& object);
  void DeactivateTree(GameObject& object);
  friend class GameObject;    // SetTag goes through Retag
  friend class SceneBuilder;  // the content loader's fast way in (scene_builder.h)
  void Retag(GameObject& object, std::string tag);
  // A new root object in the slots and the creation-order list, not yet in the tag index.
  GameObject& NewObject(std::string name);
  // A slot for an object or component made elsewhere (a scene builder), with the id it will
  // have: handles to it read as none until the slot is filled. Release empties a slot (an
  // object in it is deleted) and gives it back, whether it was ever filled or not.
  ObjectId ReserveObjectSlot();
  ComponentId ReserveComponentSlot();
  void ReleaseObjectSlot(std::uint32_t index);
  void ReleaseComponentSlot(std::uint32_t index);
  Component& AttachNow(GameObject& object, std::unique_ptr<Component> component);
  void DropSceneAhead();
  // Puts the component into, or takes it out of, the start and update lists by its state.
  void Relist(Component& c);
  void CreateAndEnable(Component& c);
  void EnableComponent(Component& c);
  void DisableComponent(Component& c);
  void TraceActive(GameObject& object, bool active);
  void FlushDestroys();
  void DestroyNow(GameObject& object);
  void DestroyComponentNow(Component& c);
  void UnloadScene();
  void Compact();

  Config config_;
  Clock clock_;
  Log log_;
  Trace trace_;
  Random random_;
  Scheduler scheduler_;
  Input input_;
  ScreenSize screen_;
  Prefs* prefs_ = nullptr;
  SystemServices* system_ = nullptr;
  const ComponentRegistry* registry_ = nullptr;
  SceneSource* scenes_ = nullptr;
  std::unique_ptr<MemoryPrefsStore> fallback_store_;
  std::unique_ptr<Prefs> fallback_prefs_;
  std::unique_ptr<HeadlessSystem> fallback_system_;

  std::vector<ObjectSlot> object_slots_;
  std::vector<std::uint32_t> free_objects_;
  std::vector<ComponentSlot> component_slots_;
  std::vector<std::uint32_t> free_components_;
  std::vector<GameObject*> objects_;  // creation order; null once destroyed
  // The creation number of each entry of objects_ (kept for holes too): an object finds its
  // entry by it, so a batch of objects joins the list without each being written to.
  std::vector<std::uint64_t> object_orders_;
  // Live components not yet started, and started ones, in creation order: the two passes
  // walk these rather than every component, so inactive objects cost nothing per frame.
  OrderedList<Component> starts_;
  OrderedList<Component> updates_;
  // Objects by tag, in creation order (inactive ones too: finds check activity).
  std::map<std::string, OrderedList<GameObject>, std::less<>> tagged_;
  std::vector<ObjectId> pending_destroy_;
  std::vector<ComponentId> pending_component_destroy_;
  std::vector<SystemEntry> systems_;
  std::vector<std::unique_ptr<HolderBase>> statics_;  // by StaticsIndex; null until asked for
  std::uint64_t next_order_ = 0;
  std::uint64_t next_component_order_ = 0;
  std::size_t object_holes_ = 0;  // nulls in objects_
  int building_ = 0;
  int passes_ = 0;  // > 0 while a pass walks the lists; compaction waits
  bool dirty_ = false;
  bool paused_ = false;
  std::vector<std::string> input_blockers_;  // the screens blocking input now

  std::string scene_name_;
  int scene_position_ = -1;
  std::uint64_t scene_loads_ = 0;
  std::optional<int> pending_scene_;
  int waiting_scene_ = -1;      // the pending load waiting for its files (logged once)
  double waiting_since_ = 0.0;  // the clock's real time when it began to wait
  std::string content_error_;
  // The scene a loading screen leads to (ReadSceneAhead), whether the source still builds it
  // ahead, and what it has built so far (scene_builder.h), which the source fills and takes.
  int ahead_position_ = -1;
  bool ahead_building_ = false;
  std::uint64_t loaded_in_frame_ = 0;  // the frame of the last scene load (0: before any)
  std::unique_ptr<SceneBuilder> ahead_;
};

// --- templates needing World ---

template <class T>
Ref<T>::Ref(T* component) {
  if (component) {
    // Through the base: a component may have a field of its own called `id`.
    world_ = &static_cast<Component*>(component)->world();
    id_ = static_cast<Component*>(component)->id();
  }
}

template <class T>
T* Ref<T>::get() const {
  if (!world_) return nullptr;
  return dynamic_cast<T*>(world_->GetComponent(id_));
}

template <class T>
void Component::Invoke(void (T::*method)(), float delay, std::string name) {
  Ref<T> self(static_cast<T*>(this));
  world_->scheduler().Invoke(id_, std::move(name), delay, [self, method] {
    if (T* t = self.get()) (t->*method)();
  });
}

template <class T, class... Args>
T* GameObject::AddComponent(Args&&... args) {
  return world_.AddComponent<T>(*this, std::forward<Args>(args)...);
}

template <class T>
T* GameObject::GetComponentInChildren(bool include_inactive) const {
  if (!include_inactive && !active_in_hierarchy()) return nullptr;
  if (T* t = GetComponent<T>()) return t;
  for (Transform* c : transform_.children()) {
    if (T* t = c->object().GetComponentInChildren<T>(include_inactive)) return t;
  }
  return nullptr;
}

template <class T>
void GameObject::GetComponentsInChildren(std::vector<T*>& out, bool include_inactive) const {
  if (!include_inactive && !active_in_hierarchy()) return;
  for (auto& c : components_) {
    if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
  }
  for (Transform* c : transform_.children()) {
    c->object().GetComponentsInChildren<T>(out, include_inactive);
  }
}

template <class T>
T* GameObject::GetComponentInParent() const {
  for (const GameObject* o = this; o; o = o->parent()) {
    if (T* t = o->GetComponent<T>()) return t;
  }
  return nullptr;
}

}  // namespace tb
