/*
 * Spawns bulbs in a self-renewing chain and collects those that touch this object's trigger. Each
 * cycle picks a speed, waits, spawns, waits again and starts the next, until the trigger handler
 * finds the side bar full and sets chk1. The counter raised by that handler feeds back into the
 * choice of speed, so quick collecting can hold back the earlier steps. The speed travels through
 * the saved preferences, not through the spawned bulb.
 */
#include "modes/toys/bulb_manager.h"

#include <glm/gtc/quaternion.hpp>
#include <string>

#include "ads/handler.h"
#include "app/scene_flow.h"
#include "engine/physics.h"
#include "engine/registry.h"
#include "engine/transform.h"
#include "engine/ui.h"
#include "modes/toys/fruit_collecting.h"
#include "modes/toys/fruits_collision.h"
#include "modes/toys/toy_parts.h"
#include "modes/toys/toy_tags.h"

namespace toybox {

// With 50 cycles and 40 collected, the first test fails (40 is over 30) and the next two write
// -700 and -800, so -800 stays. From 66 cycles on, -900 is written whatever was collected.
std::vector<std::int32_t> bulbManager::SpeedSteps(std::int32_t cycles, std::int32_t collected) {
  // Each step pairs enough cycles started with few enough bulbs collected; all that apply
  // are written in this order, so the last one stays.
  std::vector<std::int32_t> writes;
  if (cycles >= 15 && collected <= 30) writes.push_back(-500);
  if (cycles >= 31 && collected <= 45) writes.push_back(-700);
  if (cycles >= 46 && collected <= 60) writes.push_back(-800);
  if (cycles >= 66) writes.push_back(-900);
  return writes;
}

void bulbManager::Start() {
  Handler::SetMusicVolume(world(), kModeMusicVolume);
}

void bulbManager::stratTheFuntion() {
  Callingfruitgenerations();
  counter = -1;
  // Written after the first cycle has been started, so it replaces any step speed that call has
  // saved.
  world().prefs().SetInt(kSpeedKey, kStartSpeed);
}

void bulbManager::Callingfruitgenerations() {
  if (chk1) return;
  ++countValue;
  for (const std::int32_t speed : SpeedSteps(countValue, counter)) {
    world().prefs().SetInt(kSpeedKey, speed);
  }
  StartSequence(Randomlygenerate());
}

// chk1 is tested only between cycles, so a bulb whose wait has begun still spawns after the run
// completes.
tb::Sequence bulbManager::Randomlygenerate() {
  co_await tb::seconds(FruitsCollision::kBeforeSpawn);
  Generate_fruit();
  co_await tb::seconds(FruitsCollision::kAfterSpawn);
  Callingfruitgenerations();
}

void bulbManager::Generate_fruit() {
  number = world().random().Range(0, 3);
  // Wraps from 3 to 0, and the default of -1 makes template 0 the first. It moves on before the
  // checks below, so a failed spawn still uses up its turn.
  numberBulb = numberBulb + 1 == kTemplates ? 0 : numberBulb + 1;
  const auto n = static_cast<std::size_t>(number);
  const auto b = static_cast<std::size_t>(numberBulb);
  tb::GameObject* point = n < Pos.size() ? Pos[n].get() : nullptr;
  if (!point || b >= Prefab.size()) {
    world().log().Error("TOYS: bulbManager lacks spawn point " + std::to_string(number) +
                        " or template " + std::to_string(numberBulb));
    return;
  }
  tb::GameObject* copy = world().Instantiate(Prefab[b].name, point->transform().position(),
                                             glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
  if (!copy) return;
  if (auto* img = copy->GetComponent<tb::Image>()) img->SetNativeSize();
  toys::PlaceUnder(*copy, toys::kSpawnParent);
  copy->transform().SetLocalScale({1.2f, 1.2f, 0.0f});
}

void bulbManager::HomeButton() {
  HomeHandOff(world());
}

void bulbManager::OnTriggerEnter2D(tb::Collider2D& other) {
  tb::GameObject& bulb = other.object();
  if (bulb.tag() != toys::kFruitTag) return;
  toys::PlayParticles(toys::Child(&object(), toys::kEffectChild));
  const float fill = toys::AddToBar(SIdebar.get(), toys::kBarStep);
  // Destruction waits for the frame's end, so the bulb's image can still be read for the slot
  // below.
  world().Destroy(bulb);
  // Raised before the slot is shown: the first bulb takes it from -1 to slot 0.
  ++counter;
  FruitCollecting* collecting = FruitCollecting::Instance(world());
  if (collecting) toys::ShowSlot(collecting->box.get(), counter, bulb.GetComponent<tb::Image>());
  if (fill >= 1.0f) {
    chk1 = true;
    if (collecting) toys::SetActive(collecting->Nextbtn.get(), true);
  }
}

void bulbManager::Register(tb::ComponentRegistry& r) {
  using T = bulbManager;
  r.Add<T>(kTypeName)
      .Field("Prefab", &T::Prefab)
      .Field("Pos", &T::Pos)
      .Field("SIdebar", &T::SIdebar)
      .Field("chk1", &T::chk1)
      .Field("number", &T::number)
      .Field("counter", &T::counter)
      .Field("numberBulb", &T::numberBulb)
      .Field("countValue", &T::countValue)
      .Command("stratTheFuntion", &T::stratTheFuntion)
      .Command("Callingfruitgenerations", &T::Callingfruitgenerations)
      .Command("Generate_fruit", &T::Generate_fruit)
      .Command("MOvement", &T::MOvement)
      .Command("destroyAll", &T::destroyAll)
      .Command("HomeButton", &T::HomeButton);
}

}  // namespace toybox
