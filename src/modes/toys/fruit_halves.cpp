#include "modes/toys/fruit_halves.h"

#include <algorithm>
#include <cstdint>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>
#include <optional>
#include <string>
#include <vector>

#include "engine/assets.h"
#include "engine/particles.h"
#include "engine/registry.h"
#include "engine/transform.h"
#include "engine/ui.h"
#include "engine/world.h"
#include "modes/toys/toy_parts.h"

namespace toybox {

namespace {

tb::Image* HalfImage(tb::GameObject& halves, std::size_t i) {
  tb::GameObject* half = toys::Child(&halves, i);
  return half ? half->GetComponent<tb::Image>() : nullptr;
}

// The mean colour of a sprite's picture where it is solid: a fruit's juice is the colour of
// its skin. Nothing for a sprite that is not a picture.
std::optional<glm::vec4> MeanColour(tb::Assets& assets, const std::string& sprite) {
  const tb::Sprite* s = assets.GetSprite(sprite);
  const tb::Texture* t = s && !s->texture.empty() ? assets.GetTexture(s->texture) : nullptr;
  const auto pixels = t ? t->Pixels() : nullptr;
  if (!pixels || pixels->empty()) return std::nullopt;
  glm::dvec3 sum(0.0);
  std::size_t n = 0;
  const std::vector<std::uint8_t>& p = *pixels;
  for (std::size_t i = 0; i + 3 < p.size(); i += 4) {
    if (p[i + 3] < 200) continue;
    sum += glm::dvec3(p[i], p[i + 1], p[i + 2]);
    ++n;
  }
  if (n == 0) return std::nullopt;
  const glm::dvec3 mean = sum / (255.0 * static_cast<double>(n));
  return glm::vec4(glm::vec3(mean), 1.0f);
}

}  // namespace

void FruitHalves::Show(const tb::Image* fruit) {
  if (!fruit || fruit->sprite.empty()) return;
  const std::string cut = fruit->sprite + "_half";
  const bool has_cut = tb::Assets::Of(world()).GetSprite(cut) != nullptr;
  for (std::size_t i = 0; i < 2; ++i) {
    if (tb::Image* img = HalfImage(object(), i)) {
      img->sprite = has_cut ? cut : fruit->sprite;
      img->SetNativeSize();
    }
  }
  tb::GameObject* juice = toys::Child(&object(), 2);
  auto* splash = juice ? juice->GetComponent<tb::ParticleSystem>() : nullptr;
  if (!splash) return;
  if (auto colour = MeanColour(tb::Assets::Of(world()), fruit->sprite)) {
    splash->startColor = *colour;
    splash->endColor = glm::vec4(glm::vec3(*colour), 0.0f);
  }
  // Particles already thrown keep the colour they had: start the splash afresh.
  splash->Stop(true);
  splash->Play();
}

void FruitHalves::Update() {
  age_ += world().delta_time();
  if (age_ >= seconds) {
    world().Destroy(object());
    return;
  }
  const float fade = std::clamp((seconds - age_) / (seconds / 3.0f), 0.0f, 1.0f);
  for (std::size_t i = 0; i < 2; ++i) {
    tb::GameObject* half = toys::Child(&object(), i);
    if (!half) continue;
    const float side = i == 0 ? -1.0f : 1.0f;
    // Up a little first, then down: a toss, not a slide.
    const float x = side * speed * age_;
    const float y = speed * 0.6f * age_ - 0.5f * gravity * age_ * age_;
    half->transform().SetLocalPosition({x, y, 0.0f});
    half->transform().SetLocalEulerAngles({0.0f, 0.0f, -side * spin * age_});
    half->transform().SetLocalScale({side, 1.0f, 1.0f});  // the second half is the mirror image
    if (tb::Image* img = HalfImage(object(), i)) img->color.w = fade;
  }
}

void FruitHalves::Register(tb::ComponentRegistry& r) {
  r.Add<FruitHalves>(kTypeName)
      .Field("seconds", &FruitHalves::seconds)
      .Field("speed", &FruitHalves::speed)
      .Field("gravity", &FruitHalves::gravity)
      .Field("spin", &FruitHalves::spin);
}

}  // namespace toybox
