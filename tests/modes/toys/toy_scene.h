// Shared helpers for the fruit and bulb scene tests: the scene loaded from content, spawned
// objects read off "Allitems", and the collection box's slots.
#pragma once

#include <string>
#include <vector>

#include "engine/object.h"
#include "engine/transform.h"
#include "engine/ui.h"
#include "support/test_world.h"

namespace toybox::testing {

inline std::vector<tb::GameObject*> Spawned(tb::World& world) {
  std::vector<tb::GameObject*> out;
  if (tb::GameObject* all = world.Find("Allitems")) {
    for (tb::Transform* c : all->transform().children()) out.push_back(&c->object());
  }
  return out;
}

inline std::vector<int> ShownSlots(tb::World& world) {
  std::vector<int> out;
  tb::GameObject* box = world.Find("CollectionBox");
  if (!box) return out;
  const auto& kids = box->transform().children();
  for (std::size_t i = 0; i < kids.size(); ++i) {
    if (kids[i]->object().active_self()) out.push_back(static_cast<int>(i));
  }
  return out;
}

inline float BarFill(tb::World& world) {
  tb::GameObject* bar = world.Find("SideBarFill");
  return bar ? bar->GetComponent<tb::Image>()->fill_amount() : -1.0f;
}

inline std::vector<float> TimeScaleLines(tb::World& world) {
  std::vector<float> out;
  for (const auto& l : world.trace().lines()) {
    if (l["kind"] == "timescale") out.push_back(l["value"].get<float>());
  }
  return out;
}

}  // namespace toybox::testing
