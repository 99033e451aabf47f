// The content loader: scenes and templates as JSON files, checked against the component
// tables before anything runs.
//
// Layout of a content root:
//   build.json              {"scenes": ["Splash", "MainMenu", ...]}  (the scene list),
//                           optionally "buttonClick": {"clip": CLIP, "volume": 0.5}, the
//                           click every button gives (ui.h ButtonClickSound)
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
#include <glm/vec3.hpp>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/ui.h"
#include "engine/world.h"

namespace tb {

class AssetLibrary;
class ComponentRegistry;
struct ComponentType;

struct ComponentDesc {
  const ComponentType* type = nullptr;
  bool enabled = true;
  nlohmann::json fields = nlohmann::json::object();
};

struct ObjectDesc {
  std::string id;
  std::string name;
  std::string tag = "Untagged";
  int layer = 0;
  bool active = true;
  glm::vec3 position{0.0f};
  glm::vec3 rotation{0.0f};  // Euler angles, degrees
  glm::vec3 scale{1.0f};
  std::vector<ComponentDesc> components;
  std::vector<ObjectDesc> children;
};

struct SceneDesc {
  std::string file;
  std::vector<ObjectDesc> objects;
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
std::vector<GameObject*> BuildObjects(World& world, const SceneDesc& desc, GameObject* parent,
                                      const std::function<void(GameObject&)>& place = {});

class Content : public SceneSource {
 public:
  // Reads the scene list, every listed scene and every template, and checks them all.
  static std::unique_ptr<Content> Load(const std::filesystem::path& root,
                                       const ComponentRegistry& registry, std::string* error);

  const std::vector<std::string>& SceneNames() const override { return names_; }
  void Instantiate(World& world, int position) override;
  GameObject* InstantiateTemplate(World& world, std::string_view name, GameObject* parent,
                                  const std::function<void(GameObject&)>& place) override;

  const SceneDesc* Scene(std::string_view name) const;
  // The asset library; building a scene or template hands it to the world's Assets.
  const std::shared_ptr<const AssetLibrary>& assets() const { return assets_; }
  const std::filesystem::path& root() const { return root_; }

 private:
  void UseAssets(World& world) const;
  std::filesystem::path root_;
  std::shared_ptr<const AssetLibrary> assets_;
  std::vector<std::string> names_;
  ButtonClickSound button_click_;
  std::vector<SceneDesc> scenes_;
  std::map<std::string, SceneDesc, std::less<>> templates_;
};

}  // namespace tb
