// 2D trigger overlaps on user-interface (canvas) and world objects.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/physics.h"
#include "engine/ui.h"
#include "support/test_world.h"

namespace {

using tb::testing::TestWorld;

// Records the trigger callbacks it hears, as "enter:Other", "stay:Other", "exit:Other".
class TriggerLog : public tb::Component {
 public:
  // Kept in the order the callbacks arrive, so a test can compare the full list or look at the
  // last entry.
  std::vector<std::string> events;
  void OnTriggerEnter2D(tb::Collider2D& o) override {
    events.push_back("enter:" + o.object().name());
  }
  void OnTriggerStay2D(tb::Collider2D& o) override {
    events.push_back("stay:" + o.object().name());
  }
  void OnTriggerExit2D(tb::Collider2D& o) override {
    events.push_back("exit:" + o.object().name());
  }
  // Counts exact matches, so "enter:B" does not also count an object whose name merely starts with
  // B.
  int Count(const std::string& e) const {
    int n = 0;
    for (auto& x : events) n += x == e;
    return n;
  }
};

struct Collision2D : ::testing::Test {
  TestWorld t;
  // Finds the canvas by name and creates it on the first call, so repeated calls in one test share
  // a single canvas.
  tb::GameObject& Canvas() {
    if (auto* c = t.world.Find("Canvas")) return *c;
    auto& c = t.world.CreateObject("Canvas");
    c.AddComponent<tb::Canvas>();
    return c;
  }
  // Makes an object with one collider of type C at a world position. A null parent puts it in the
  // world, and the canvas as parent makes it a user-interface body. Size or radius keep their
  // defaults unless the caller sets them afterwards.
  template <class C>
  tb::GameObject& Body(const std::string& name, tb::GameObject* parent, glm::vec3 at,
                       bool trigger) {
    auto& o = t.world.CreateObject(name, parent);
    o.transform().SetPosition(at);
    auto* c = o.AddComponent<C>();
    c->isTrigger = trigger;
    return o;
  }
};

TEST_F(Collision2D, CanvasTriggerHearsEnterStayAndExitOnBothSides) {
  auto& canvas = Canvas();
  auto& cutter = Body<tb::BoxCollider2D>("Cutter", &canvas, {100, 100, 0}, true);
  // Centred on 100 with a width of 50, the box spans 75 to 125 on both axes. The fruit at 400 with
  // radius 20 is far outside, so the first two frames stay silent.
  cutter.GetComponent<tb::BoxCollider2D>()->size = {50, 50};
  auto& fruit = Body<tb::CircleCollider2D>("Fruit", &canvas, {400, 400, 0}, true);
  fruit.GetComponent<tb::CircleCollider2D>()->radius = 20;
  auto* a = cutter.AddComponent<TriggerLog>();
  auto* b = fruit.AddComponent<TriggerLog>();
  t.Frames(2);
  EXPECT_TRUE(a->events.empty());
  fruit.transform().SetPosition({130, 100, 0});  // circle edge 110 reaches the box edge 125
  t.Frames(1);
  EXPECT_EQ(a->events, std::vector<std::string>{"enter:Fruit"});
  EXPECT_EQ(b->events, std::vector<std::string>{"enter:Cutter"});
  t.Frames(2);
  // The frame that reported the enter gives no stay, and the two frames after it give one each.
  EXPECT_EQ(a->Count("stay:Fruit"), 2);
  fruit.transform().SetPosition({400, 100, 0});
  t.Frames(1);
  EXPECT_EQ(a->events.back(), "exit:Fruit");
  EXPECT_EQ(b->events.back(), "exit:Cutter");
  // The overlap lasted several frames but was entered once, so enter is tied to the start of
  // contact and not repeated while it lasts.
  EXPECT_EQ(a->Count("enter:Fruit"), 1);
}

TEST_F(Collision2D, WorldCollidersMeetAndCanvasAndWorldNeverDo) {
  auto& canvas = Canvas();
  auto& ui = Body<tb::BoxCollider2D>("Ui", &canvas, {0, 0, 0}, true);
  auto& w1 = Body<tb::BoxCollider2D>("W1", nullptr, {0, 0, 0}, true);
  // W2 is solid and W1 is a trigger: one trigger in a pair is enough for the callbacks.
  auto& w2 = Body<tb::CircleCollider2D>("W2", nullptr, {0.5f, 0, 0}, false);
  auto* lu = ui.AddComponent<TriggerLog>();
  auto* l1 = w1.AddComponent<TriggerLog>();
  t.Frames(1);
  // Ui lies at the very same coordinates as W1, so position alone would make them overlap. The
  // exact list on the next line also proves that W1 heard nothing from Ui.
  EXPECT_TRUE(lu->events.empty());
  EXPECT_EQ(l1->events, std::vector<std::string>{"enter:W2"});
  (void)w2;
}

TEST_F(Collision2D, TwoSolidBodiesDoNotPairAndADestroyedBodyEndsItsOverlap) {
  auto& a = Body<tb::BoxCollider2D>("A", nullptr, {0, 0, 0}, false);
  auto& b = Body<tb::BoxCollider2D>("B", nullptr, {0.2f, 0, 0}, false);
  auto* la = a.AddComponent<TriggerLog>();
  t.Frames(1);
  EXPECT_TRUE(la->events.empty());
  // The bodies do not move. Changing the flag alone makes the pair count from the next frame on,
  // so the flag is read afresh and not fixed when the collider is added.
  b.GetComponent<tb::BoxCollider2D>()->isTrigger = true;
  t.Frames(1);
  EXPECT_EQ(la->events, std::vector<std::string>{"enter:B"});
  t.world.Destroy(b);
  t.Frames(1);
  // The exit arrives on the frame after Destroy and can still give the name of the destroyed
  // object.
  EXPECT_EQ(la->events.back(), "exit:B");
}

TEST_F(Collision2D, ADisabledColliderEndsItsOverlapAndAnEnabledOneStartsAgain) {
  auto& a = Body<tb::BoxCollider2D>("A", nullptr, {0, 0, 0}, true);
  auto& b = Body<tb::BoxCollider2D>("B", nullptr, {0.2f, 0, 0}, false);
  auto* la = a.AddComponent<TriggerLog>();
  t.Frames(1);
  // Disabling reports the exit at once, as no frame runs before the next check. Destroying a body,
  // by contrast, is checked one frame later.
  b.GetComponent<tb::BoxCollider2D>()->SetEnabled(false);
  EXPECT_EQ(la->events.back(), "exit:B");
  // The shapes still overlap in these frames, so a second enter here would mean that disabled
  // colliders are still being paired.
  t.Frames(2);
  EXPECT_EQ(la->Count("enter:B"), 1);
  b.GetComponent<tb::BoxCollider2D>()->SetEnabled(true);
  t.Frames(1);
  EXPECT_EQ(la->Count("enter:B"), 2);
}

}  // namespace
