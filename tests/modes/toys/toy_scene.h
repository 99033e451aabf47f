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

// The centre of an object's rectangle on screen (pixels, origin top-left).
inline glm::vec2 ScreenCentre(tb::GameObject& o) {
  auto* rect = o.GetComponent<tb::RectTransform>();
  const auto r = rect ? rect->ScreenRect() : std::nullopt;
  return r ? glm::vec2((*r)[0] + (*r)[2] / 2, (*r)[1] + (*r)[3] / 2) : glm::vec2(-1.0f);
}

// A finger down on a point this frame and up on the next.
inline void TapAt(tb::testing::TestWorld& t, glm::vec2 p) {
  t.world.input().PushDown(p);
  t.Frames(1);
  t.world.input().PushUp(p);
  t.Frames(1);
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
