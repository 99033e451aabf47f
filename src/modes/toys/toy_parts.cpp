/*
 * Gives the toy components access to an object's children and switchable parts without null checks
 * of their own. Child may return null and the switching helpers accept it, so calls can be nested
 * freely. The box and bar helpers instead report a missing part through their result.
 */
#include "modes/toys/toy_parts.h"

#include <string>

#include "engine/particles.h"
#include "engine/physics.h"
#include "engine/transform.h"
#include "engine/tween.h"
#include "engine/ui.h"
#include "engine/world.h"

namespace toybox::toys {

tb::GameObject* Child(tb::GameObject* o, std::size_t index) {
  if (!o) return nullptr;
  const auto& kids = o->transform().children();
  return index < kids.size() ? &kids[index]->object() : nullptr;
}

void SetActive(tb::GameObject* o, bool on) {
  if (o) o->SetActive(on);
}

void PlayParticles(tb::GameObject* o) {
  if (auto* p = o ? o->GetComponent<tb::ParticleSystem>() : nullptr) p->Play();
}

void StopParticles(tb::GameObject* o) {
  if (auto* p = o ? o->GetComponent<tb::ParticleSystem>() : nullptr) p->Stop();
}

void RestartTweens(tb::GameObject* o, const char* id) {
  if (auto* t = o ? o->GetComponent<tb::Tween>() : nullptr) t->Restart(id);
}

void PauseTweens(tb::GameObject* o) {
  if (auto* t = o ? o->GetComponent<tb::Tween>() : nullptr) t->PauseAll();
}

void SetBoxCollider2DEnabled(tb::GameObject* o, bool on) {
  if (auto* c = o ? o->GetComponent<tb::BoxCollider2D>() : nullptr) c->SetEnabled(on);
}

void PlaceUnder(tb::GameObject& copy, std::string_view parent_name) {
  tb::GameObject* parent = copy.world().Find(parent_name);
  if (!parent) {
    copy.world().log().Error("TOYS: no object named \"" + std::string(parent_name) +
                             "\" to hold spawned objects");
    return;
  }
  copy.transform().SetParent(&parent->transform(), true);
}

// The upper limit holds even if the box has more children: index 19 is refused although a 20th
// child may exist.
bool ShowSlot(tb::GameObject* box, int index, const tb::Image* collected) {
  if (index < 0 || index >= kBoxSlots) return false;
  tb::GameObject* slot = Child(box, static_cast<std::size_t>(index));
  if (!slot) return false;
  slot->SetActive(true);
  // A slot without an image, or a null `collected`, still counts as shown; the slot then keeps the
  // sprite it had.
  if (auto* img = slot->GetComponent<tb::Image>(); img && collected)
    img->sprite = collected->sprite;
  return true;
}

bool HideSlot(tb::GameObject* box, int index) {
  if (index < 0 || index >= kBoxSlots) return false;
  tb::GameObject* slot = Child(box, static_cast<std::size_t>(index));
  if (!slot) return false;
  slot->SetActive(false);
  return true;
}

// The fill is read back after setting because the image limits it: 0.99 plus 0.02 answers 1, not
// 1.01. The -1 for a missing image cannot be mistaken for a real fill.
float AddToBar(tb::GameObject* bar, float amount) {
  auto* img = bar ? bar->GetComponent<tb::Image>() : nullptr;
  if (!img) return -1.0f;
  const float next = img->fill_amount() + amount;
  img->SetFillAmount(next);
  return img->fill_amount();
}

}  // namespace toybox::toys
