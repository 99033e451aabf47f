// The content loader: scenes and templates as JSON files, checked against the component
// tables before anything runs.
//
// Layout of a content root:
//   build.json              {"scenes": ["Splash", "MainMenu", ...]}  (the scene list),
//                           optionally "buttonClick": {"clip": CLIP, "volume": 0.5}, the
//                           click every button gives (ui.h ButtonClickSound),
//                           "collector": {"url": URL, "appKey": KEY, "children": false},
//                           where a shipped build uploads its analytics (CollectorSetting),
//                           and settings the layers above read (BuildSetting: "audience")
//   assets.json, assets/*.json  the asset library (assets.h), read first; optional
//   scenes/NAME.json        {"objects": [OBJECT, ...]}
//   templates/NAME.json     {"objects": [OBJECT, ...]}  (copied at run time by name)
// OBJECT:
//   {"name": "Bar", "id": "bar", "tag": "Untagged", "layer": 0, "active": true,
//    "position": [x, y, z], "rotation": [x, y, z] (degrees), "scale": [x, y, z],
//    "components": [{"type": "Image", "enabled": true, "fields": {"fillAmount": 0}}],
//    "children": [OBJECT, ...]}
// Only "name" is required. A reference (an object field, a button's target) names an
// object of the same file by its "id", or by its name when no other object of the file
// bears it. Every error is one line naming the file, object, component and field.
#pragma once

#include <filesystem>
#include <functional>
#include <future>
#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/compat.h"
#include "engine/ui.h"
#include "engine/value_store.h"
#include "engine/world.h"

namespace tb {

class AssetLibrary;
class ComponentRegistry;
struct ComponentType;

struct FieldInfo;

struct ComponentDesc {
  const ComponentType* type = nullptr;
  bool enabled = true;
  nlohmann::json fields = nlohmann::json::object();
  // Its fields given, decoded and in table order: SceneDesc::sets[first_set, +set_count).
  std::size_t first_set = 0;
  std::size_t set_count = 0;
};

// One field of one component of a file, decoded: what building a copy does with it.
struct FieldSet {
  const FieldInfo* field;
  const void* value;  // in SceneDesc::values, made by field->decode
};

struct ObjectDesc {
  std::string id;
  std::string name;
  std::string tag = "Untagged";
  int layer = 0;
  bool active = true;
  glm::vec3 position{0.0f};
  glm::vec3 rotation{0.0f};                         // Euler angles, degrees
  glm::quat rotation_quat{1.0f, 0.0f, 0.0f, 0.0f};  // the same, worked out once when read
  glm::vec3 scale{1.0f};
  std::size_t tag_slot = 0;  // the place of `tag` in SceneDesc::tags
  std::vector<ComponentDesc> components;
  std::vector<ObjectDesc> children;
};

// A checked file, ready to be built any number of times. Only ParseSceneFile makes one:
// besides the objects it holds what every build would otherwise work out again.
struct SceneDesc {
  std::string file;
  std::vector<ObjectDesc> objects;
  // What each reference of the file names, as the object's place in the file read
  // depth-first (by id first, then by a name no other object bears).
  std::map<std::string, std::size_t, std::less<>> refs;
  std::size_t object_count = 0;     // objects of the file, children included
  std::size_t component_count = 0;  // their components
  // The tags the objects bear, each once, with how many bear it.
  std::vector<std::pair<std::string, std::size_t>> tags;
  // The assets the fields name, each once, by slot: kind (as in assets.h) and name.
  std::vector<std::pair<std::string, std::string>> assets;
  // Every component's decoded fields, in the order the components are built. Fields of the
  // same type given the same value share one decoded value (most of a large scene's are
  // copies of a few): read-only once made, and shared by copies of the description.
  std::vector<FieldSet> sets;
  std::shared_ptr<const ValueStore> values;
};

// Parses and checks one scene or template file. `has_template` answers whether a template
// name exists (null: any name is accepted). On failure answers nullopt and sets `error`.
std::optional<SceneDesc> ParseSceneFile(std::string_view text, const std::string& file,
                                        const ComponentRegistry& registry,
                                        const std::function<bool(std::string_view)>& has_template,
                                        std::string* error);
// The same, with fields naming assets checked by `has_asset(kind, name)` (null: any name).
std::optional<SceneDesc> ParseSceneFile(
    std::string_view text, const std::string& file, const ComponentRegistry& registry,
    const std::function<bool(std::string_view)>& has_template,
    const std::function<bool(std::string_view kind, std::string_view name)>& has_asset,
    std::string* error);

// Builds the objects of `desc` into the world (lifecycle calls once all exist); answers
// the roots. `place` may set the first root's pose before its components are created.
// Building only makes objects and sets decoded values: no JSON is read, each tag's index
// and each asset is looked up once, and the world's lists grow once for the whole file
// (scene_builder.h, which can also build a scene ahead of its load).
std::vector<GameObject*> BuildObjects(World& world, const SceneDesc& desc, GameObject* parent,
                                      const std::function<void(GameObject&)>& place = {});

// A content root. Load reads the asset library, the scene list and the names of the
// templates; each scene and template file is read and checked once, when it is first
// needed: a scene when it is prepared for loading (or read ahead while a loading screen fills
// its bar: on a worker thread, or where there are none a slice a frame), a template with the first
// scene that names it in a field, or else when it is first copied. A broken file is reported then,
// in the same one line.
class Content : public SceneSource {
 public:
  static std::unique_ptr<Content> Load(const std::filesystem::path& root,
                                       const ComponentRegistry& registry, std::string* error);
  ~Content() override;

  const std::vector<std::string>& SceneNames() const override { return names_; }
  bool Prepare(int position, std::string* error) override;
  void ReadAhead(int position) override;
  // Whether a read ahead of the scene is still under way (tools and benchmarks).
  bool ReadingAhead(int position) const;
  // Whether reads ahead go to a worker thread (where the build has threads, the default) or
  // are done on the calling thread, a slice in each BuildAhead call, as the browser build
  // does. Either way the file reads the same; tests use this to cover the second kind.
  void SetReadAheadOnThreads(bool on) { threads_ = on && compat::kHasThreads; }
  // How much of a file a slice of a read ahead on the calling thread takes: bytes of its
  // text, each object counting as kSliceObjectBytes in the checks that follow.
  static constexpr std::size_t kSliceBytes = 32 * 1024;
  static constexpr std::size_t kSliceObjectBytes = 256;
  // Builds a slice of the scene ahead once it has been read (never reading it here, nor
  // waiting for the read: the frame goes on); Instantiate adopts what was built.
  bool BuildAhead(World& world, int position) override;

  // Files of the root still on their way, by their names under it ("scenes/Gameplay.json"):
  // a build that fetches part of its content after it starts (the browser page, where the
  // toys' scenes come after the first frame) names them here. Only scene and template files
  // may arrive late: Load reads everything else. A scene waits (Arrived answers false, a
  // read ahead holds back) while its file or any template file is still arriving, as which
  // templates it copies is known only once it is read.
  void SetArriving(std::vector<std::string> files);
  // The file is here now; AllArrived: every one is.
  void FileArrived(std::string_view file);
  void AllArrived() { arriving_.clear(); }
  bool Arrived(int position) const override;
  void Instantiate(World& world, int position) override;
  GameObject* InstantiateTemplate(World& world, std::string_view name, GameObject* parent,
                                  const std::function<void(GameObject&)>& place) override;

  // The scene, read and checked now if need be; null when it is not in the list or is broken
  // (`error` says why).
  const SceneDesc* Scene(std::string_view name, std::string* error = nullptr);
  // The template, likewise; null when there is no such template or it is broken.
  const SceneDesc* Template(std::string_view name, std::string* error = nullptr);
  // The asset library; building a scene or template hands it to the world's Assets.
  const std::shared_ptr<const AssetLibrary>& assets() const { return assets_; }
  const std::filesystem::path& root() const { return root_; }
  // A setting of build.json other than the scene list, as written, for the layers above that
  // read one (the runtime's "audience"); null when absent.
  const nlohmann::json* BuildSetting(std::string_view key) const;
  // Where the build's analytics go (build.json "collector"); none set: nowhere.
  struct CollectorSetting {
    std::string url;        // http(s) address of the publisher's collector; empty: no upload
    std::string app_key;    // the publisher's key, sent with every batch
    bool children = false;  // whether players under the families treatment upload at all
  };
  const CollectorSetting& collector() const { return collector_; }

 private:
  struct Parsed {
    std::optional<SceneDesc> desc;
    std::string error;
  };
  class SlicedRead;
  struct SceneSlot {
    SceneSlot();
    SceneSlot(SceneSlot&&) noexcept;
    ~SceneSlot();
    std::optional<Parsed> parsed;        // once read
    std::future<Parsed> ahead;           // a read under way on a worker
    std::unique_ptr<SlicedRead> sliced;  // a read under way on this thread, a slice a call
    bool read_when_arrived = false;      // a read ahead asked for before its files were here
  };
  struct TemplateSlot {
    std::filesystem::path path;
    std::optional<Parsed> parsed;
  };

  // Reads and checks one file (any thread); templates it names are read too.
  Parsed ParseFile(const std::filesystem::path& path, bool is_template);
  // The template's parse, reading it first if need be (any thread).
  const Parsed* TemplateParse(std::string_view name);
  SceneSlot& Ready(std::size_t position);
  // The sliced read's next slice; answers whether the file is read (`parsed` set).
  bool ReadSlice(SceneSlot& slot, std::size_t bytes);
  void UseAssets(World& world) const;

  std::filesystem::path root_;
  const ComponentRegistry* registry_ = nullptr;
  std::shared_ptr<const AssetLibrary> assets_;
  std::vector<std::string> names_;
  ButtonClickSound button_click_;
  nlohmann::json build_;  // build.json as read
  CollectorSetting collector_;
  std::map<std::string, TemplateSlot, std::less<>> templates_;  // names fixed at Load
  std::recursive_mutex templates_mutex_;  // guards the templates' parses (workers read them too)
  bool threads_ = compat::kHasThreads;
  std::set<std::string, std::less<>> arriving_;  // SetArriving's names not yet here
  std::vector<SceneSlot> scenes_;                // last: its reads ahead use everything above
};

}  // namespace tb
