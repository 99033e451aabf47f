/*
 * Decides which mesh and material an object shows and how large its sprite is, and enters the
 * rendering components in the registry. A MeshFilter shows its own copy from the first OwnMesh
 * call until SetSharedMesh drops it, so the order of those calls matters.
 */
#include "engine/render.h"

#include "engine/registry.h"
#include "engine/world.h"

namespace tb {

// ---------------------------------------------------------------- MeshFilter

MeshFilter::MeshFilter(const MeshFilter& other)
    : Component(other),
      mesh(other.mesh),
      own_(other.own_ ? std::make_unique<Mesh>(*other.own_) : nullptr) {}

void MeshFilter::SetSharedMesh(AssetRef<Mesh> m) {
  mesh = std::move(m);
  // drawn_mesh prefers the own copy, which would go on hiding the new asset if it stayed.
  own_.reset();
}

Mesh& MeshFilter::OwnMesh() {
  if (!own_) {
    own_ = mesh ? std::make_unique<Mesh>(*mesh.get()) : std::make_unique<Mesh>();
    own_->name = mesh.name() + " (own)";
  }
  own_->Touch();  // whoever asks for it may change it
  return *own_;
}

void MeshFilter::Register(ComponentRegistry& r) {
  r.Add<MeshFilter>(kTypeName).Field("mesh", &MeshFilter::mesh);
}

// ---------------------------------------------------------------- renderers

void MeshRenderer::SetMaterial(AssetRef<Material> m) {
  // Only the first entry is replaced; materials of further sub-meshes stay.
  if (materials.empty()) {
    materials.push_back(std::move(m));
  } else {
    materials.front() = std::move(m);
  }
}

void MeshRenderer::Register(ComponentRegistry& r) {
  r.Add<MeshRenderer>(kTypeName).Field("materials", &MeshRenderer::materials);
}

glm::vec2 SpriteRenderer::world_size() const {
  const Sprite* s = sprite.get();
  if (!s) return glm::vec2(1.0f);
  // A sprite of 200 by 100 at 50 pixels per unit measures 4 by 2; without a sprite the answer is 1
  // by 1.
  return s->size / s->pixelsPerUnit;
}

void SpriteRenderer::Register(ComponentRegistry& r) {
  r.Add<SpriteRenderer>(kTypeName)
      .Field("sprite", &SpriteRenderer::sprite)
      .Field("color", &SpriteRenderer::color)
      .Field("flipX", &SpriteRenderer::flipX)
      .Field("flipY", &SpriteRenderer::flipY)
      .Field("sortingOrder", &SpriteRenderer::sortingOrder)
      .Field("material", &SpriteRenderer::material);
}

void RegisterRendering(ComponentRegistry& r) {
  MeshFilter::Register(r);
  MeshRenderer::Register(r);
  SpriteRenderer::Register(r);
  ParticleSystem::Register(r);
  Animator::Register(r);
}

}  // namespace tb
