/*
 * Removes fruits, bulbs and bombs that enter the trigger and counts the fruits and unbroken bulbs
 * among them until an ad is due. id carries the count and oneTime holds it; the trigger sets the
 * hold, and oneTimeTrue lifts it.
 */
#include "modes/toys/fruit_collision1.h"

#include "ads/placement/ad_overlay.h"
#include "engine/physics.h"
#include "engine/registry.h"
#include "modes/toys/bulb_break.h"
#include "modes/toys/toy_tags.h"

namespace toybox {

void Fruit_Collision1::Created() {
  world().Statics<Statics>().Instance = this;
  bakecounters = -1;
  i = j = k = 0;
}

void Fruit_Collision1::Start() {
  bakecounters = -1;
  i = j = k = 0;
}

// Does nothing unless the count is held: a cut while id is 2 leaves it at 2, so cuts do not wipe
// out misses.
void Fruit_Collision1::oneTimeTrue() {
  if (!oneTime) return;
  oneTime = false;
  id = kRearmed;
}

void Fruit_Collision1::OnTriggerEnter2D(tb::Collider2D& other) {
  tb::GameObject& o = other.object();
  if (o.tag() == toys::kFruitTag) {
    const bulbBreak* bulb = o.GetComponent<bulbBreak>();
    const bool broken = bulb && bulb->bBreak;
    if (!oneTime && !broken) {
      ++id;
      if (id == kMissesPerAd) {
        // Set before the overlay is looked up, so the count stops at 3 even when there is none.
        oneTime = true;
        if (AdOverlay* overlay = AdOverlay::instance(world()))
          overlay->showInterstitial_Pause(true);
      }
    }
    world().Destroy(o);
  } else if (o.tag() == toys::kBombTag) {
    world().Destroy(o);
  }
}

void Fruit_Collision1::Register(tb::ComponentRegistry& r) {
  using T = Fruit_Collision1;
  r.Add<T>(kTypeName)
      .Field("id", &T::id)
      .Field("bakecounters", &T::bakecounters)
      .Field("i", &T::i)
      .Field("j", &T::j)
      .Field("k", &T::k)
      .Field("oneTime", &T::oneTime)
      .Command("oneTimeTrue", &T::oneTimeTrue);
}

}  // namespace toybox
