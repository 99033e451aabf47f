/*
 * Sends fruits and bombs along three lanes in a self-renewing chain and handles what the cutter's
 * trigger touches. Each cycle waits, spawns one object, starts its lane's tween, waits again and
 * asks for the next, until a cut fills the side bar and sets chk1. Cuts raise both the bar and
 * counter, the newest filled slot of the collection box, while bombs lower them. number carries
 * the chosen lane from the spawn to the choice of tween.
 */
#include "modes/toys/fruits_collision.h"

#include <glm/gtc/quaternion.hpp>

#include "ads/handler.h"
#include "app/scene_flow.h"
#include "engine/physics.h"
#include "engine/registry.h"
#include "engine/transform.h"
#include "engine/tween.h"
#include "engine/ui.h"
#include "modes/toys/fruit_collecting.h"
#include "modes/toys/fruit_collision1.h"
#include "modes/toys/fruit_halves.h"
#include "modes/toys/toy_parts.h"
#include "modes/toys/toy_tags.h"

namespace toybox {

namespace {
constexpr const char* kLaneTweens[] = {"m1", "m2", "m3"};
constexpr int kLanes = 3;
}  // namespace

void FruitsCollision::Start() {
  Handler::SetMusicVolume(world(), kModeMusicVolume);
}

void FruitsCollision::getReadyToStart() {
  Callingfruitgenerations();
  // -1 stands for an empty box, so the first cut fills slot 0.
  counter = -1;
}

void FruitsCollision::Callingfruitgenerations() {
  // The chain can end only here: an object whose wait has already begun still spawns after the bar
  // is full.
  if (!chk1) StartSequence(Randomlygenerate());
}

tb::Sequence FruitsCollision::Randomlygenerate() {
  co_await tb::seconds(kBeforeSpawn);
  Generate_fruit();
  co_await tb::seconds(kAfterSpawn);
  Callingfruitgenerations();
}

void FruitsCollision::Generate_fruit() {
  // count holds the fruit turns since the last bomb; once it reaches kFruitsPerBomb, this call
  // gives a bomb and starts again from 0. It is settled before the spawn point is checked, so a
  // failed spawn still uses up its turn.
  const bool bomb = count == kFruitsPerBomb;
  if (bomb) {
    count = 0;
  } else {
    ++count;
  }
  number = world().random().Range(0, kLanes);
  tb::GameObject* point = static_cast<std::size_t>(number) < Pos.size()
                              ? Pos[static_cast<std::size_t>(number)].get()
                              : nullptr;
  if (!point) {
    world().log().Error("TOYS: FruitsCollision has no spawn point " + std::to_string(number));
    return;
  }
  const tb::TemplateRef& what = bomb ? Bomb : Prefab;
  tb::GameObject* copy = world().Instantiate(what.name, point->transform().position(),
                                             glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
  if (!copy) return;
  if (!bomb) {
    // A second draw, independent of the lane, picks one of the first three pictures; where Fruits
    // has no such entry, the template's own picture stays.
    const std::int32_t r = world().random().Range(0, kLanes);
    if (auto* img = copy->GetComponent<tb::Image>();
        img && static_cast<std::size_t>(r) < Fruits.size()) {
      img->sprite = Fruits[static_cast<std::size_t>(r)];
      img->SetNativeSize();
    }
  }
  toys::PlaceUnder(*copy, toys::kSpawnParent);
  copy->transform().SetLocalScale(bomb ? glm::vec3(1.0f, 1.0f, 0.0f) : glm::vec3(0.8f, 0.8f, 0.0f));
  MOvement(*copy);
}

void FruitsCollision::MOvement(tb::GameObject& fruit) {
  // Any other number would read outside kLaneTweens.
  if (number < 0 || number >= kLanes) return;
  if (auto* tween = fruit.GetComponent<tb::Tween>()) tween->Restart(kLaneTweens[number]);
}

void FruitsCollision::OnTriggerEnter2D(tb::Collider2D& other) {
  // While time stands still (the pause overlay) the fruit hang frozen: a finger still on the
  // cutter from before the pause must not slice them.
  if (world().time_scale() == 0.0f) return;
  tb::GameObject& o = other.object();
  if (o.tag() == toys::kFruitTag) {
    Cut(o);
  } else if (o.tag() == toys::kBombTag) {
    HitBomb(o);
  }
}

void FruitsCollision::Cut(tb::GameObject& fruit) {
  if (tb::AudioSource* a = audio1.get()) a->Play();
  toys::PlayParticles(toys::Child(&object(), toys::kEffectChild));
  const float fill = toys::AddToBar(SIdebar.get(), toys::kBarStep);
  ShowHalves(fruit);
  // Destruction waits for the frame's end: the fruit's sprite is still there below.
  world().Destroy(fruit);
  ++counter;
  FruitCollecting* collecting = FruitCollecting::Instance(world());
  if (collecting) toys::ShowSlot(collecting->box.get(), counter, fruit.GetComponent<tb::Image>());
  if (fill >= 1.0f) {
    chk1 = true;
    if (collecting) toys::SetActive(collecting->Nextbtn.get(), true);
  }
  // Each cut reports here, but the zone reacts only while its count is held after an ad request.
  if (auto* zone = world().FindObjectOfType<Fruit_Collision1>()) zone->oneTimeTrue();
}

// Cut pieces live beside the flying objects, never among them (they are no fruit to count).
constexpr std::string_view kHalvesParent = "CutPieces";

void FruitsCollision::ShowHalves(tb::GameObject& fruit) {
  // Without a halves template the cut still counts; the fruit just goes with no pieces shown.
  if (Halves.empty()) return;
  tb::GameObject* halves = world().Instantiate(Halves.name, fruit.transform().position(),
                                               glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
  if (!halves) return;
  toys::PlaceUnder(*halves, kHalvesParent);
  // A local scale is relative to the parent, so it is copied once the halves are in place: a fruit
  // at 0.8 gives halves at 0.8.
  halves->transform().SetLocalScale(fruit.transform().local_scale());
  if (auto* h = halves->GetComponent<FruitHalves>()) h->Show(fruit.GetComponent<tb::Image>());
}

// Takes back the newest slots first. With counter at 1, at most slots 1 and 0 are hidden and the
// loop stops at -1, so the next cut fills slot 0 again. chk1 is left as it is: a completed run
// stays complete.
void FruitsCollision::HitBomb(tb::GameObject& bomb) {
  if (tb::AudioSource* a = audio2.get()) a->Play();
  world().Destroy(bomb);
  toys::PlayParticles(toys::Child(&object(), toys::kEffectChild));
  toys::AddToBar(SIdebar.get(), -toys::kBombDrain);
  FruitCollecting* collecting = FruitCollecting::Instance(world());
  for (int n = 0; n < toys::kBombTakesBack; ++n) {
    if (counter < 0) break;
    if (collecting) toys::HideSlot(collecting->box.get(), counter);
    --counter;
  }
}

void FruitsCollision::Register(tb::ComponentRegistry& r) {
  using T = FruitsCollision;
  r.Add<T>(kTypeName)
      .Field("Prefab", &T::Prefab)
      .Field("Bomb", &T::Bomb)
      .Field("Halves", &T::Halves)
      .Field("Fruits", &T::Fruits)
      .Field("Pos", &T::Pos)
      .Field("SIdebar", &T::SIdebar)
      .Field("chk1", &T::chk1)
      .Field("number", &T::number)
      .Field("counter", &T::counter)
      .Field("count", &T::count)
      .Field("audio1", &T::audio1)
      .Field("audio2", &T::audio2)
      .Command("getReadyToStart", &T::getReadyToStart)
      .Command("Callingfruitgenerations", &T::Callingfruitgenerations)
      .Command("Generate_fruit", &T::Generate_fruit);
}

}  // namespace toybox
