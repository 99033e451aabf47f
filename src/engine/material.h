// Materials: named looks shared by renderers.
//
// A material is one asset for the whole run of a world: every renderer naming it draws with
// the same instance, so changing a colour or texture changes them all. Properties go by
// name, as shaders of this kind of game call them: textures ("_MainTex"), colours ("_Color",
// "_TintColor"), texture offsets and scales (by the texture's property name), floats.
// A texture value is a texture asset name or a run-time texture key (downloaded pictures);
// empty means none.
#pragma once

#include <cstdint>
#include <glm/vec2.hpp>
#include <glm/vec4.hpp>
#include <map>
#include <string>
#include <string_view>

namespace tb {

class Material {
 public:
  static constexpr const char* kMainTex = "_MainTex";
  static constexpr const char* kColor = "_Color";
  static constexpr const char* kTintColor = "_TintColor";

  Material() = default;
  explicit Material(std::string name) : name_(std::move(name)) {}

  const std::string& name() const { return name_; }
  // Drawing model: "unlit" (default), "lit", "particle" (additive tint), "sprite".
  const std::string& shader() const { return shader_; }
  void SetShader(std::string shader);

  // Empty when unset.
  std::string GetTexture(std::string_view property) const;
  void SetTexture(std::string_view property, std::string texture);
  bool HasColor(std::string_view property) const;
  // White when unset.
  glm::vec4 GetColor(std::string_view property) const;
  void SetColor(std::string_view property, glm::vec4 color);
  // (0, 0) when unset.
  glm::vec2 GetTextureOffset(std::string_view property) const;
  void SetTextureOffset(std::string_view property, glm::vec2 offset);
  // (1, 1) when unset.
  glm::vec2 GetTextureScale(std::string_view property) const;
  void SetTextureScale(std::string_view property, glm::vec2 scale);
  // 0 when unset.
  float GetFloat(std::string_view property) const;
  void SetFloat(std::string_view property, float value);

  // The main texture and colour ("_MainTex", "_Color").
  std::string main_texture() const { return GetTexture(kMainTex); }
  glm::vec4 color() const { return GetColor(kColor); }

  // Bumped on every change, so a renderer may cache what it derived.
  std::uint64_t revision() const { return revision_; }

  const std::map<std::string, std::string, std::less<>>& textures() const { return textures_; }
  const std::map<std::string, glm::vec4, std::less<>>& colors() const { return colors_; }

 private:
  std::string name_;
  std::string shader_ = "unlit";
  std::map<std::string, std::string, std::less<>> textures_;
  std::map<std::string, glm::vec4, std::less<>> colors_;
  std::map<std::string, glm::vec2, std::less<>> offsets_;
  std::map<std::string, glm::vec2, std::less<>> scales_;
  std::map<std::string, float, std::less<>> floats_;
  std::uint64_t revision_ = 0;
};

}  // namespace tb
