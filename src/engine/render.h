// The rendering model: what is drawn, independent of the front end that draws it.
//
// Renderers draw while they are enabled on an active object (the component's enable flag is
// the renderer's "enabled"). Mesh renderers draw the mesh of their object's MeshFilter with
// their materials; sprite renderers draw a sprite asset in the object's x-y plane, sized by
// the sprite's pixels per unit, back to front by sortingOrder. Particle systems (particles.h)
// and animators (animator.h) belong to the model too and are included here.
#pragma once

#include <glm/vec4.hpp>
#include <memory>
#include <string>
#include <vector>

#include "engine/animator.h"
#include "engine/assets.h"
#include "engine/component.h"
#include "engine/material.h"
#include "engine/mesh.h"
#include "engine/particles.h"
#include "engine/small_pool.h"

namespace tb {

class ComponentRegistry;

// Holds the mesh an object shows. The asset is shared; OwnMesh gives this filter its own
// copy to change (vertices, normals), leaving the asset and every other filter alone.
class MeshFilter : public Component {
 public:
  static constexpr const char* kTypeName = "MeshFilter";
  static void Register(ComponentRegistry& r);

  MeshFilter() = default;
  MeshFilter(const MeshFilter& other);  // a copy owns a copy of the own mesh, if any

  AssetRef<Mesh> mesh;  // the shared asset

  // The shared asset (null when none).
  const Mesh* shared_mesh() const { return mesh.get(); }
  void SetSharedMesh(AssetRef<Mesh> m);
  // This filter's own copy of the shared mesh, made on first call (an empty mesh when there
  // is no asset).
  Mesh& OwnMesh();
  bool has_own_mesh() const { return own_ != nullptr; }
  // What to draw: the own copy if any, else the shared asset.
  const Mesh* drawn_mesh() const { return own_ ? own_.get() : mesh.get(); }

 private:
  std::unique_ptr<Mesh> own_;
};

// Base of everything that draws.
class Renderer : public Component {
 public:
  // Enabled on an active object.
  bool visible() const { return IsActiveAndEnabled(); }
};

class MeshRenderer : public Renderer {
 public:
  static constexpr const char* kTypeName = "MeshRenderer";
  static void Register(ComponentRegistry& r);

  // One per sub-mesh; usually one. In the engine's pool: a large scene has thousands of
  // renderers, each list made as the scene is built.
  small_pool::Vector<AssetRef<Material>> materials;

  // The first material (null when none). Shared: changing it changes every user.
  Material* material() const { return materials.empty() ? nullptr : materials.front().get(); }
  void SetMaterial(AssetRef<Material> m);
};

class SpriteRenderer : public Renderer {
 public:
  static constexpr const char* kTypeName = "SpriteRenderer";
  static void Register(ComponentRegistry& r);

  AssetRef<Sprite> sprite;
  glm::vec4 color{1.0f};  // multiplies the sprite's own colours
  bool flipX = false;
  bool flipY = false;
  std::int32_t sortingOrder = 0;  // higher draws on top (and takes the pointer first)
  AssetRef<Material> material;    // optional

  // World size of the sprite before the transform's scale (size / pixels per unit).
  glm::vec2 world_size() const;
};

void RegisterRendering(ComponentRegistry& r);

}  // namespace tb
