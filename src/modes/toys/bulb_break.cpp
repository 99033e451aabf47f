/*
 * Swaps a bulb's whole picture for its broken one on command, after telling the miss zone, which
 * it keeps looking for each frame until one is found.
 */
#include "modes/toys/bulb_break.h"

#include "engine/registry.h"
#include "engine/ui.h"
#include "modes/toys/fruit_collision1.h"
#include "modes/toys/toy_parts.h"

namespace toybox {

void bulbBreak::Update() {
  if (!_fruit) {
    if (auto* zone = world().FindObjectOfType<Fruit_Collision1>()) _fruit = zone;
  }
}

// The swap to the broken picture goes ahead even when no zone has been found.
void bulbBreak::breaked() {
  if (Fruit_Collision1* zone = _fruit.get()) zone->oneTimeTrue();
  bBreak = true;
  toys::SetActive(breakBulb.get(), true);
  if (auto* img = object().GetComponent<tb::Image>()) img->SetEnabled(false);
  toys::SetActive(toys::Child(&object(), 0), false);
}

void bulbBreak::Register(tb::ComponentRegistry& r) {
  r.Add<bulbBreak>(kTypeName)
      .Field("breakBulb", &bulbBreak::breakBulb)
      .Field("_fruit", &bulbBreak::_fruit)
      .Field("bBreak", &bulbBreak::bBreak)
      .Command("breaked", &bulbBreak::breaked);
}

}  // namespace toybox
