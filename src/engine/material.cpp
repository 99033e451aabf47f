/*
 * Keeps a material's properties in one map per value type, read and written through two shared
 * helpers. Reading an unset property yields a default and stores nothing. Every setter raises the
 * revision, even when the new value equals the old one.
 */
#include "engine/material.h"

namespace tb {

namespace {

// V is deduced from `fallback` alone, so callers pass std::string() rather than a literal. The
// maps' std::less<> lets find() take the string_view without building a key string.
template <class M, class V>
V Lookup(const M& map, std::string_view key, V fallback) {
  auto it = map.find(key);
  return it == map.end() ? fallback : it->second;
}

// Searches first, so a key string is built only for a new property; an existing one is overwritten
// in place.
template <class M, class V>
void Store(M& map, std::string_view key, V value) {
  auto it = map.find(key);
  if (it == map.end()) {
    map.emplace(std::string(key), std::move(value));
  } else {
    it->second = std::move(value);
  }
}

}  // namespace

void Material::SetShader(std::string shader) {
  shader_ = std::move(shader);
  ++revision_;
}

std::string Material::GetTexture(std::string_view property) const {
  return Lookup(textures_, property, std::string());
}

void Material::SetTexture(std::string_view property, std::string texture) {
  Store(textures_, property, std::move(texture));
  ++revision_;
}

// Tells an unset colour from a stored white one, which GetColor() returns alike.
bool Material::HasColor(std::string_view property) const {
  return colors_.find(property) != colors_.end();
}

glm::vec4 Material::GetColor(std::string_view property) const {
  return Lookup(colors_, property, glm::vec4(1.0f));
}

void Material::SetColor(std::string_view property, glm::vec4 color) {
  Store(colors_, property, color);
  ++revision_;
}

glm::vec2 Material::GetTextureOffset(std::string_view property) const {
  return Lookup(offsets_, property, glm::vec2(0.0f));
}

void Material::SetTextureOffset(std::string_view property, glm::vec2 offset) {
  Store(offsets_, property, offset);
  ++revision_;
}

glm::vec2 Material::GetTextureScale(std::string_view property) const {
  return Lookup(scales_, property, glm::vec2(1.0f));
}

void Material::SetTextureScale(std::string_view property, glm::vec2 scale) {
  Store(scales_, property, scale);
  ++revision_;
}

float Material::GetFloat(std::string_view property) const {
  return Lookup(floats_, property, 0.0f);
}

void Material::SetFloat(std::string_view property, float value) {
  Store(floats_, property, value);
  ++revision_;
}

}  // namespace tb
