#include <gtest/gtest.h>

#include "engine/audio.h"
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

// A click answered by a button sounds the game's click, a few percent higher or lower each
// time, on a source of its own that outlives the button's scene; a button that does not
// answer (turned off by its own binding, say) stays silent, and so does every button of a
// game that sets no click.
TEST_F(ButtonsFixture, AnsweredClicksSoundTheGamesClick) {
  auto clicks = [this] {
    std::vector<float> pitches;
    for (const auto& l : t.world.trace().lines()) {
      if (l["kind"] == "sound" && l["clip"] == "ui_click") {
        EXPECT_EQ(l["op"], "play_once");
        EXPECT_EQ(l["source"], "ButtonClick");
        pitches.push_back(l["pitch"].get<float>());
      }
    }
    return pitches;
  };
  Tap({50, 50});
  EXPECT_TRUE(clicks().empty());
  EXPECT_EQ(t.world.Find("ButtonClick"), nullptr);

  tb::SetButtonClickSound(t.world, {"ui_click", 0.5f});
  Tap({50, 50});
  Tap({50, 50});
  ASSERT_EQ(clicks().size(), 2u);
  EXPECT_NE(clicks()[0], clicks()[1]);
  EXPECT_NEAR(clicks()[1], 1.0f, 0.05f);
  EXPECT_EQ(counter->hits, 3);

  t.world.Find("Back")->GetComponent<tb::Button>()->SetInteractable(false);
  Tap({50, 50});
  EXPECT_EQ(clicks().size(), 2u);
  EXPECT_EQ(counter->hits, 3);
}

TEST_F(ButtonsFixture, NonInteractableButtonIgnoresTaps) {
  t.world.Find("Back")->GetComponent<tb::Button>()->interactable = false;
  Tap({50, 50});
  EXPECT_EQ(counter->hits, 0);
}

// A toy with a sound of its own plays it while a finger holds it, and stops it on release
// unless told to let it ring.
TEST(PressSound, PlaysWhileHeldAndStopsOnRelease) {
  for (const bool stop : {true, false}) {
    TestWorld t;
    std::string err;
    auto d = tb::ParseSceneFile(std::string(R"({"objects": [
      {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
        {"name": "Soap", "components": [
          {"type": "RectTransform", "fields": {"sizeDelta": [200, 200]}}, {"type": "Image"},
          {"type": "AudioSource", "fields": {"clip": "bubbles", "loop": true}},
          {"type": "PressSound", "fields": {"stopOnRelease": )") +
                                    (stop ? "true" : "false") + "}}]}]}]}",
                                "x.json", t.registry, nullptr, &err);
    ASSERT_TRUE(d) << err;
    tb::BuildObjects(t.world, *d, nullptr);
    auto* source = t.world.Find("Soap")->GetComponent<tb::AudioSource>();
    EXPECT_FALSE(source->is_playing());
    t.world.input().PushDown({360, 640});
    t.Frames(1);
    EXPECT_TRUE(source->is_playing());
    t.world.input().PushMove({400, 700});
    t.Frames(1);
    EXPECT_TRUE(source->is_playing());
    t.world.input().PushUp({400, 700});
    t.Frames(1);
    EXPECT_EQ(source->is_playing(), !stop);
  }
}

}  // namespace
