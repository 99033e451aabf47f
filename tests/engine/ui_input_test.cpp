#include <gtest/gtest.h>

#include "engine/content.h"
#include "engine/registry.h"
#include "engine/ui.h"
#include "support/test_world.h"

namespace {

using tb::testing::TestWorld;

class Counter : public tb::Component {
 public:
  static void Register(tb::ComponentRegistry& r) {
    r.Add<Counter>("Counter").Command("Hit", &Counter::Hit);
  }
  int hits = 0;
  void Hit() { ++hits; }
};

// A full-screen button "Back" under a smaller button "Front" at the centre.
class ButtonsFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    Counter::Register(t.registry);
    std::string err;
    auto d = tb::ParseSceneFile(R"({"objects": [
      {"name": "Logic", "components": [{"type": "Counter"}]},
      {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
        {"name": "Back", "components": [
          {"type": "RectTransform", "fields": {"anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]}},
          {"type": "Image"},
          {"type": "Button", "fields": {"onClick": [{"object": "Logic", "component": "Counter", "command": "Hit"}]}}]},
        {"name": "Front", "components": [
          {"type": "RectTransform", "fields": {"sizeDelta": [200, 100]}},
          {"type": "Image"}, {"type": "Button"}],
         "children": [{"name": "Label", "components": [{"type": "RectTransform"}, {"type": "Text", "fields": {"text": "Go"}}]}]}]}]})",
                                "x.json", t.registry, nullptr, &err);
    ASSERT_TRUE(d) << err;
    tb::BuildObjects(t.world, *d, nullptr);
    counter = t.world.Find("Logic")->GetComponent<Counter>();
    front = t.world.Find("Front")->GetComponent<tb::Button>();
  }
  void Tap(glm::vec2 p) {
    t.world.input().PushDown(p);
    t.Frames(1);
    t.world.input().PushUp(p);
    t.Frames(1);
  }
  TestWorld t;
  Counter* counter = nullptr;
  tb::Button* front = nullptr;
};

TEST_F(ButtonsFixture, TapOnTopmostButtonOnly) {
  Tap({360, 640});  // centre: the front button (through its label) takes it
  EXPECT_EQ(counter->hits, 0);
  Tap({50, 50});
  EXPECT_EQ(counter->hits, 1);
}

TEST_F(ButtonsFixture, ReleaseElsewhereIsNoClickAndHoverDoesNothing) {
  t.world.input().PushMove({50, 50});  // a mouse moving with no button: nothing
  t.Frames(1);
  t.world.input().PushDown({50, 50});
  t.Frames(1);
  EXPECT_TRUE(t.world.input().held());
  EXPECT_TRUE(t.world.input().pressed_this_frame());
  t.world.input().PushMove({360, 640});
  t.world.input().PushUp({360, 640});
  t.Frames(1);
  EXPECT_TRUE(t.world.input().released_this_frame());
  EXPECT_EQ(counter->hits, 0);
}

TEST_F(ButtonsFixture, CanvasGroupThatDoesNotBlockLetsThePointerThrough) {
  auto* group = t.world.Find("Front")->AddComponent<tb::CanvasGroup>();
  group->blocksRaycasts = false;
  Tap({360, 640});
  EXPECT_EQ(counter->hits, 1);
}

TEST_F(ButtonsFixture, NonInteractableButtonIgnoresTaps) {
  t.world.Find("Back")->GetComponent<tb::Button>()->interactable = false;
  Tap({50, 50});
  EXPECT_EQ(counter->hits, 0);
}

}  // namespace
