// The asset library: content/assets.json and content/assets/*.json, read before any scene so that
// fields naming assets can be checked, and the per-world assets made from it.
//
// assets.json (every section optional; names are unique per section):
//   {"meshes":    {"cube": {"shape": "box", "size": [1, 1, 1]},
//                  "ball": {"shape": "icosphere", "radius": 0.5, "subdivisions": 3}},
//    "textures":  {"red": {"kind": "gradient", "size": [64, 64], "color": [1, 0, 0, 1],
//                          "color2": [0.5, 0, 0, 1]},
//                  "apple": {"kind": "image", "file": "fruit_apple.png"}},
//    "sprites":   {"panel": {"shape": "roundedRect", "size": [300, 120], "radius": 24}},
//    "materials": {"board": {"shader": "lit", "textures": {"_MainTex": "red"},
//                            "colors": {"_Color": [1, 1, 1, 1]}, "offsets": {"_MainTex": [0, 0]},
//                            "scales": {}, "floats": {}}},
//    "clips":     {"pop": {"synth": "pop", "duration": 0.15, "frequency": 600}},
//    "animators": {"pump": {"states": [...], "transitions": [...]}}}
// Shape, kind and synth names are the enumerators of asset_types.h in lower camel case
// ("roundedBox", "musicLoop"). An image texture's file is a plain name in the content root's
// textures/ folder, read by LoadRoot (a missing file, or one that is not a PNG of at most 2048
// pixels a side, fails the load) and decoded when first drawn. A material's
// textures must name textures of the file; an animator event's command must be a command of a
// registered component type.
//
// Per world, Assets::Of(world) hands out the run-time assets: one Material per name (shared
// by every renderer), meshes generated on first use (shared, never changed: a MeshFilter
// that changes its mesh takes its own copy), and the descriptions. Code may add assets at
// run time (tests, downloaded pictures); an added asset hides a library one of the same name.
#pragma once

#include <array>
#include <filesystem>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "engine/asset_types.h"
#include "engine/field_codec.h"
#include "engine/material.h"
#include "engine/mesh.h"
#include "engine/mesh_shapes.h"

namespace tb {

class ComponentRegistry;
class World;

// Asset kinds as fields and the library name them.
namespace asset_kind {
inline constexpr const char* kMesh = "mesh";
inline constexpr const char* kMaterial = "material";
inline constexpr const char* kTexture = "texture";
inline constexpr const char* kSprite = "sprite";
inline constexpr const char* kClip = "clip";
inline constexpr const char* kAnimator = "animator";
}  // namespace asset_kind

// The parsed assets.json: descriptions only, shared by every world using the content.
class AssetLibrary {
 public:
  // Parses and checks the text; `registry` (may be null) checks animator event commands.
  static std::shared_ptr<AssetLibrary> Parse(std::string_view text, const std::string& file,
                                             const ComponentRegistry* registry, std::string* error);
  // Reads `path`; a missing file gives an empty library.
  static std::shared_ptr<AssetLibrary> Load(const std::filesystem::path& path,
                                            const std::string& file,
                                            const ComponentRegistry* registry, std::string* error);

  // Reads a content root's library: assets.json and every assets/*.json (in name order),
  // joined; a name given in two files is an error. No file at all gives an empty library.
  static std::shared_ptr<AssetLibrary> LoadRoot(const std::filesystem::path& root,
                                                const ComponentRegistry* registry,
                                                std::string* error);

  // Whether an asset of the kind (asset_kind) and name exists.
  bool Has(std::string_view kind, std::string_view name) const;

  std::map<std::string, MeshDesc, std::less<>> meshes;
  std::map<std::string, Texture, std::less<>> textures;
  std::map<std::string, Sprite, std::less<>> sprites;
  std::map<std::string, MaterialDesc, std::less<>> materials;
  std::map<std::string, AudioClip, std::less<>> clips;
  std::map<std::string, AnimatorController, std::less<>> animators;
};

// The assets of one world.
class Assets {
 public:
  static Assets& Of(World& world);

  // Switches to a library (Content does this before building a scene). Materials already
  // made stay as they are, so a material keeps its changes for the whole run.
  void SetLibrary(std::shared_ptr<const AssetLibrary> library);
  const AssetLibrary* library() const { return library_.get(); }
  bool Has(std::string_view kind, std::string_view name) const;
  // Moves on whenever a name may find another asset than it found before: the library
  // switched, or an asset added under a library asset's name, hiding it. A build ahead checks
  // it (scene_builder.h).
  std::uint64_t generation() const { return generation_; }

  // Null when there is no such asset.
  const Mesh* GetMesh(std::string_view name);
  // What to draw for `mesh` when a unit of its local space covers `pixels_per_unit` pixels on
  // screen: for a mesh made here from its description, the level of detail that size needs
  // (mesh_shapes.h: MeshDetailFor), made on first use; any other mesh (added at run time, a
  // filter's own copy) as it is.
  const Mesh* MeshAtSize(const Mesh* mesh, float pixels_per_unit);
  Material* GetMaterial(std::string_view name);
  const Texture* GetTexture(std::string_view name) const;
  const Sprite* GetSprite(std::string_view name) const;
  const AudioClip* GetClip(std::string_view name) const;
  const AnimatorController* GetAnimator(std::string_view name) const;
  // The asset of a kind named at run time (asset_kind), as the pointer an AssetRef of that
  // kind holds, type-erased; null when there is none.
  void* Find(std::string_view kind, std::string_view name);
  // A clip's length in seconds at pitch 1; nullopt for an unknown clip.
  std::optional<float> ClipDuration(std::string_view name) const;

  // Run-time additions; answer the stored asset.
  const Mesh& AddMesh(std::string name, Mesh mesh);
  Material& AddMaterial(std::string name);
  const Texture& AddTexture(Texture texture);
  const Sprite& AddSprite(Sprite sprite);
  const AudioClip& AddClip(AudioClip clip);
  const AnimatorController& AddAnimator(AnimatorController controller);

 private:
  std::shared_ptr<const AssetLibrary> library_;
  std::map<std::string, std::unique_ptr<Mesh>, std::less<>> meshes_;
  // The coarser levels of the meshes made from descriptions, by the finest (level 0).
  struct MeshLevels {
    MeshDesc desc;
    std::array<std::unique_ptr<Mesh>, kMeshDetailLevels - 1> coarser;
  };
  std::map<const Mesh*, MeshLevels> mesh_levels_;
  std::map<std::string, std::unique_ptr<Material>, std::less<>> materials_;
  std::map<std::string, std::unique_ptr<Texture>, std::less<>> textures_;
  std::map<std::string, std::unique_ptr<Sprite>, std::less<>> sprites_;
  std::map<std::string, std::unique_ptr<AudioClip>, std::less<>> clips_;
  std::map<std::string, std::unique_ptr<AnimatorController>, std::less<>> animators_;
  std::uint64_t generation_ = 0;
  // Called when an added asset takes a name for the first time.
  void Hides(std::string_view kind, std::string_view name);
};

// How each asset type is found: its kind name and the pointer a reference holds.
template <class T>
struct AssetTraits;
template <>
struct AssetTraits<Mesh> {
  using Pointer = const Mesh*;
  static constexpr const char* kKind = asset_kind::kMesh;
  static Pointer Find(Assets& a, std::string_view n) { return a.GetMesh(n); }
};
template <>
struct AssetTraits<Material> {
  using Pointer = Material*;
  static constexpr const char* kKind = asset_kind::kMaterial;
  static Pointer Find(Assets& a, std::string_view n) { return a.GetMaterial(n); }
};
template <>
struct AssetTraits<Texture> {
  using Pointer = const Texture*;
  static constexpr const char* kKind = asset_kind::kTexture;
  static Pointer Find(Assets& a, std::string_view n) { return a.GetTexture(n); }
};
template <>
struct AssetTraits<Sprite> {
  using Pointer = const Sprite*;
  static constexpr const char* kKind = asset_kind::kSprite;
  static Pointer Find(Assets& a, std::string_view n) { return a.GetSprite(n); }
};
template <>
struct AssetTraits<AudioClip> {
  using Pointer = const AudioClip*;
  static constexpr const char* kKind = asset_kind::kClip;
  static Pointer Find(Assets& a, std::string_view n) { return a.GetClip(n); }
};
template <>
struct AssetTraits<AnimatorController> {
  using Pointer = const AnimatorController*;
  static constexpr const char* kKind = asset_kind::kAnimator;
  static Pointer Find(Assets& a, std::string_view n) { return a.GetAnimator(n); }
};

// A field naming an asset: content gives the name (checked against the library when the
// content is loaded; null or "" for none), the loader resolves it in the world's assets.
template <class T>
class AssetRef {
 public:
  using Pointer = typename AssetTraits<T>::Pointer;
  AssetRef() = default;
  AssetRef(std::string name, Pointer asset) : name_(std::move(name)), asset_(asset) {}
  // The named asset of the world (null inside when there is none).
  static AssetRef Named(World& world, std::string name) {
    Pointer p = AssetTraits<T>::Find(Assets::Of(world), name);
    return AssetRef(std::move(name), p);
  }

  // Names the asset in place (a copy being built: no temporary, the name's room reused).
  void Assign(const std::string& name, Pointer asset) {
    name_ = name;
    asset_ = asset;
  }

  const std::string& name() const { return name_; }
  bool empty() const { return name_.empty(); }
  Pointer get() const { return asset_; }
  Pointer operator->() const { return asset_; }
  explicit operator bool() const { return asset_ != nullptr; }

 private:
  std::string name_;
  Pointer asset_ = nullptr;
};

template <class T>
struct FieldCodec<AssetRef<T>> {
  static constexpr bool kHasReferences = false;
  static std::string TypeName() { return std::string(AssetTraits<T>::kKind) + " name"; }
  static std::optional<std::string> Check(const nlohmann::json& j, const CheckContext& ctx) {
    if (j.is_null()) return std::nullopt;
    if (!j.is_string()) return std::string("expected a ") + AssetTraits<T>::kKind + " name";
    const std::string n = j.get<std::string>();
    if (!n.empty() && ctx.has_asset && !ctx.has_asset(AssetTraits<T>::kKind, n)) {
      return std::string("no ") + AssetTraits<T>::kKind + " named \"" + n + "\" in the assets";
    }
    return std::nullopt;
  }
  // The name, and the file's slot for it (see DecodeContext::asset_slot).
  struct Stored {
    std::string name;
    std::size_t slot = kNoPlace;
  };
  static Stored Decode(const nlohmann::json& j, const DecodeContext& ctx) {
    Stored s;
    if (j.is_null()) return s;
    s.name = j.get<std::string>();
    if (!s.name.empty() && ctx.asset_slot) s.slot = ctx.asset_slot(AssetTraits<T>::kKind, s.name);
    return s;
  }
  static void Set(const Stored& s, AssetRef<T>& out, ApplyContext& ctx) {
    if (s.name.empty()) {
      out = AssetRef<T>();
      return;
    }
    if (s.slot >= ctx.assets.size()) {
      out.Assign(s.name, AssetTraits<T>::Find(Assets::Of(ctx.world), s.name));
      return;
    }
    FoundAsset& found = ctx.assets[s.slot];
    if (!found.looked_up) {
      // Through const void*: the slot holds whichever pointer its kind has.
      found.pointer = const_cast<void*>(
          static_cast<const void*>(AssetTraits<T>::Find(Assets::Of(ctx.world), s.name)));
      found.looked_up = true;
    }
    out.Assign(s.name, static_cast<typename AssetRef<T>::Pointer>(found.pointer));
  }
};

}  // namespace tb
