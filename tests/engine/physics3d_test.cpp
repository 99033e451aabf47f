/*
 * Checks trigger overlaps, ray casts, camera conversions and pointer events on 3D colliders by
 * changing a small world and running frames. The trigger tests share a scene with a solid box and
 * a trigger sphere, and read the outcome from logs that gain a string for each callback heard.
 * Moves and resizes are followed by a frame before a log is compared, while deactivating an object
 * is expected to report without one. The camera and pointer tests place a camera at z -10 looking
 * along positive z, with the screen's centre at {360, 640}.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/camera.h"
#include "engine/physics.h"
#include "support/test_world.h"

namespace tb {
namespace {

using testing::TestWorld;

// Writes every trigger callback it hears as "enter:Tag", "stay:Tag" or "exit:Tag".
class TriggerLog : public Component {
 public:
  // Kept in call order and compared whole, so a repeated or surplus callback fails a test as
  // surely as a lost one.
  std::vector<std::string> heard;
  void OnTriggerEnter(Collider& other) override {
    heard.push_back("enter:" + other.object().tag());
  }
  void OnTriggerExit(Collider& other) override { heard.push_back("exit:" + other.object().tag()); }
};

// A unit box at the origin and a trigger sphere that spans x 4 to 6. The world is declared first
// because the members after it are initialised from it, and the mover comes before the components
// added to it.
struct PhysicsScene3D {
  TestWorld t;
  GameObject& mover = t.world.CreateObject("Mover");
  BoxCollider* box = mover.AddComponent<BoxCollider>();
  TriggerLog* log = mover.AddComponent<TriggerLog>();
  GameObject& zone = t.world.CreateObject("Zone");
  PhysicsScene3D() {
    zone.SetTag("Zone");
    mover.SetTag("Mover");
    auto* s = zone.AddComponent<SphereCollider>();
    // One trigger in a pair is enough for callbacks; the mover's box stays solid.
    s->isTrigger = true;
    s->radius = 1.0f;
    zone.transform().SetPosition({5.0f, 0.0f, 0.0f});
  }
};

TEST(Triggers3D, EnterAndLeaveReachBothSidesWithTheOtherBodysTag) {
  PhysicsScene3D s;
  auto* zone_log = s.zone.AddComponent<TriggerLog>();
  s.t.Frames(2);
  EXPECT_TRUE(s.log->heard.empty());
  s.mover.transform().SetPosition({4.2f, 0.0f, 0.0f});  // box half 0.5 meets the sphere
  // The box now spans x 3.7 to 4.7 and the sphere begins at 4. Several frames pass in overlap, yet
  // the enter must be logged just once.
  s.t.Frames(3);
  s.mover.transform().SetPosition({0.0f, 0.0f, 0.0f});
  s.t.Frames(1);
  EXPECT_EQ(s.log->heard, (std::vector<std::string>{"enter:Zone", "exit:Zone"}));
  EXPECT_EQ(zone_log->heard, (std::vector<std::string>{"enter:Mover", "exit:Mover"}));
}

// Bounds are kept between frames: moving only an ancestor, or changing only the shape's own
// numbers, must still be seen.
TEST(Triggers3D, OverlapsFollowAMovedAncestorAndAResizedShape) {
  PhysicsScene3D s;
  GameObject& holder = s.t.world.CreateObject("Holder");
  // From here on the mover's own transform is left alone; only the holder moves, so the box's
  // bounds have to follow the parent chain.
  s.mover.transform().SetParent(&holder.transform(), false);
  s.t.Frames(2);
  holder.transform().SetPosition({4.2f, 0.0f, 0.0f});
  s.t.Frames(1);
  EXPECT_EQ(s.log->heard, (std::vector<std::string>{"enter:Zone"}));
  holder.transform().SetPosition({3.0f, 0.0f, 0.0f});  // box reaches 3.5, sphere starts at 4
  s.t.Frames(1);
  EXPECT_EQ(s.log->heard, (std::vector<std::string>{"enter:Zone", "exit:Zone"}));
  // Half of 3 added to the centre at 3 gives 4.5, past the sphere's start at 4, so a second enter
  // is due though no transform changed.
  s.box->size = {3.0f, 1.0f, 1.0f};  // now reaches 4.5
  s.t.Frames(1);
  s.zone.GetComponent<SphereCollider>()->radius = 0.25f;  // starts at 4.75: apart again
  s.t.Frames(1);
  EXPECT_EQ(s.log->heard,
            (std::vector<std::string>{"enter:Zone", "exit:Zone", "enter:Zone", "exit:Zone"}));
}

TEST(Triggers3D, TwoSolidBodiesNeverPairAndARotatedBoxIsExact) {
  PhysicsScene3D s;
  // With both colliders solid, even a box centred on the sphere must give no callback.
  s.zone.GetComponent<SphereCollider>()->isTrigger = false;
  s.mover.transform().SetPosition({5.0f, 0.0f, 0.0f});
  s.t.Frames(2);
  EXPECT_TRUE(s.log->heard.empty());
  // A thin box turned 45 degrees: its bounds overlap a trigger box that its shape misses.
  GameObject& plate = s.t.world.CreateObject("Plate");
  plate.SetTag("Plate");
  auto* b = plate.AddComponent<BoxCollider>();
  b->isTrigger = true;
  b->size = {4.0f, 0.2f, 1.0f};
  plate.transform().SetEulerAngles({0.0f, 0.0f, 45.0f});
  plate.transform().SetPosition({-10.0f, 1.2f, 0.0f});
  // The offset of (1.2, -1.2) is square to the plate's length, 1.70 from its centre line. The
  // plate's half thickness of 0.1 and the box's reach of 0.71 that way make 0.81, so the shapes
  // are apart. The plate's bounds reach 1.48 from its centre on x and y, and with the box's 0.5
  // they do overlap.
  s.mover.transform().SetPosition({-10.0f + 1.2f, 0.0f, 0.0f});
  s.t.Frames(1);
  EXPECT_TRUE(s.log->heard.empty());
  s.mover.transform().SetPosition({-10.0f + 0.5f, 1.2f + 0.5f, 0.0f});  // on its diagonal
  s.t.Frames(1);
  EXPECT_EQ(s.log->heard, (std::vector<std::string>{"enter:Plate"}));
}

TEST(Triggers3D, ARemovedColliderEndsItsOverlapsAtOnce) {
  PhysicsScene3D s;
  auto* zone_log = s.zone.AddComponent<TriggerLog>();
  s.mover.transform().SetPosition({5.0f, 0.0f, 0.0f});
  s.t.Frames(2);
  // Only the collider goes; the log stays on the mover and can still hear the exit.
  s.t.world.Destroy(*s.box);
  s.t.Frames(1);
  // The object that keeps going hears the leave too; the pair is gone.
  EXPECT_EQ(s.log->heard, (std::vector<std::string>{"enter:Zone", "exit:Zone"}));
  EXPECT_EQ(zone_log->heard, (std::vector<std::string>{"enter:Mover", "exit:Mover"}));
  // Shows that the stored pair is dropped, not merely reported as ended.
  EXPECT_EQ(s.t.world.GetSystem<Physics>()->pair_count(), 0u);
  // A deactivated object hears nothing, the other side does.
  auto* again = s.mover.AddComponent<BoxCollider>();
  (void)again;
  // The new box overlaps the sphere again and logs fresh enters; both logs are then cleared so
  // that only the effect of the deactivation is left in them.
  s.t.Frames(2);
  s.log->heard.clear();
  zone_log->heard.clear();
  s.mover.SetActive(false);
  // No frame runs between the deactivation and these checks, so the exit has to be delivered
  // within SetActive.
  EXPECT_TRUE(s.log->heard.empty());
  EXPECT_EQ(zone_log->heard, (std::vector<std::string>{"exit:Mover"}));
}

// The orthographic size is half the view's height, so 8 shows 16 units; it is set for both kinds
// of camera but matters only to the orthographic one.
Camera& MakeCamera(TestWorld& t, bool ortho) {
  GameObject& o = t.world.CreateObject("Camera");
  o.SetTag(Camera::kMainTag);
  o.transform().SetPosition({0.0f, 0.0f, -10.0f});
  auto* cam = o.AddComponent<Camera>();
  cam->orthographic = ortho;
  cam->orthographicSize = 8.0f;
  return *cam;
}

TEST(Raycasts, NearestHitThroughAScreenPointWithinTheLayerMask) {
  TestWorld t;
  Camera& cam = MakeCamera(t, false);
  GameObject& near_box = t.world.CreateObject("Near");
  near_box.AddComponent<BoxCollider>();
  near_box.SetLayer(3);
  GameObject& far_ball = t.world.CreateObject("Far");
  far_ball.AddComponent<SphereCollider>()->radius = 1.0f;
  far_ball.transform().SetPosition({0.0f, 0.0f, 5.0f});
  const Ray ray = cam.ScreenPointToRay({360.0f, 640.0f});  // the screen's centre
  auto hit = Physics::Raycast(t.world, ray);
  ASSERT_TRUE(hit);
  EXPECT_EQ(&hit->collider->object(), &near_box);
  EXPECT_NEAR(hit->point.z, -0.5f, 1e-4f);
  EXPECT_NEAR(hit->normal.z, -1.0f, 1e-4f);  // facing the camera
  // The mask has every bit set but bit 3, the near box's layer, so the ray goes on to the ball
  // behind it.
  auto masked = Physics::Raycast(t.world, ray, 1000.0f, ~(1u << 3));
  ASSERT_TRUE(masked);
  EXPECT_EQ(&masked->collider->object(), &far_ball);
  EXPECT_NEAR(masked->point.z, 4.0f, 1e-3f);
  // The ball's front at z 4 is about 14 units from the camera, so a reach of 5 falls short.
  EXPECT_FALSE(Physics::Raycast(t.world, ray, 5.0f, ~(1u << 3)));  // beyond reach
  EXPECT_FALSE(Physics::Raycast(t.world, cam.ScreenPointToRay({10.0f, 10.0f})));
}

TEST(Camera, ScreenAndWorldPointsConvertBothWaysAtADepth) {
  for (bool ortho : {true, false}) {
    SCOPED_TRACE(ortho ? "orthographic" : "perspective");
    TestWorld t;
    Camera& cam = MakeCamera(t, ortho);
    // The third component is the depth in front of the camera: 10 units from z -10 lands on the
    // world's origin.
    const glm::vec3 centre = cam.ScreenToWorldPoint({360.0f, 640.0f, 10.0f});
    EXPECT_NEAR(glm::distance(centre, glm::vec3(0.0f)), 0.0f, 1e-4f);
    for (const glm::vec3 p : {glm::vec3(1.5f, -2.0f, 0.0f), glm::vec3(-3.0f, 4.0f, 6.0f)}) {
      const glm::vec3 s = cam.WorldToScreenPoint(p);
      // Depth counts from the camera, so a point at z 6 reads as 16.
      EXPECT_NEAR(s.z, p.z + 10.0f, 1e-4f);
      const glm::vec3 back = cam.ScreenToWorldPoint(s);
      EXPECT_NEAR(glm::distance(back, p), 0.0f, 1e-3f);
    }
    // Screen y grows downwards; x to the right.
    const glm::vec3 up_right = cam.WorldToScreenPoint({1.0f, 1.0f, 0.0f});
    EXPECT_GT(up_right.x, 360.0f);
    EXPECT_LT(up_right.y, 640.0f);
  }
  TestWorld t;
  Camera& cam = MakeCamera(t, true);
  // 16 units over 1280 pixels.
  EXPECT_NEAR(cam.WorldToScreenPoint({1.0f, 0.0f, 0.0f}).x, 360.0f + 80.0f, 1e-3f);
}

// A pressed finger on 3D colliders: press to the topmost, enter on sliding onto another,
// release to the pressed one wherever the finger is.
class PointerLog : public Component {
 public:
  // Both spheres write to the same list, which shows the order of calls across objects. It must be
  // set before any pointer event arrives, as the handlers use it unchecked.
  std::vector<std::string>* heard = nullptr;
  unsigned PointerEvents() const override { return kPointerDown | kPointerUp | kPointerEnter; }
  void OnPointerDown(const PointerEvent&) override { heard->push_back("down:" + object().name()); }
  void OnPointerUp(const PointerEvent&) override { heard->push_back("up:" + object().name()); }
  void OnPointerEnter(const PointerEvent&) override {
    heard->push_back("enter:" + object().name());
  }
};

TEST(Pointer3D, PressEnterAndReleaseFollowTheTouchRules) {
  TestWorld t;
  Camera& cam = MakeCamera(t, true);
  std::vector<std::string> heard;
  for (auto [name, x] : {std::pair{"A", -2.0f}, std::pair{"B", 2.0f}}) {
    GameObject& o = t.world.CreateObject(name);
    o.AddComponent<SphereCollider>();
    o.AddComponent<PointerLog>()->heard = &heard;
    o.transform().SetPosition({x, 0.0f, 0.0f});
  }
  auto screen = [&](float x) {
    const glm::vec3 s = cam.WorldToScreenPoint({x, 0.0f, 0.0f});
    return glm::vec2(s.x, s.y);
  };
  t.world.input().PushMove(screen(-2.0f));  // hovering does nothing
  t.Frames(1);
  EXPECT_TRUE(heard.empty());
  t.world.input().PushDown(screen(-2.0f));
  t.Frames(1);
  // The finger goes through the gap between the spheres first, with a frame for each position; the
  // gap itself adds nothing to the log.
  t.world.input().PushMove(screen(0.0f));
  t.Frames(1);
  t.world.input().PushMove(screen(2.0f));
  t.Frames(1);
  // Released over B, but the up belongs to A, which took the press.
  t.world.input().PushUp(screen(2.0f));
  t.Frames(1);
  // Landing on A enters it as the press goes to it.
  EXPECT_EQ(heard, (std::vector<std::string>{"enter:A", "down:A", "enter:B", "up:A"}));
}

}  // namespace
}  // namespace tb
