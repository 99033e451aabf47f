// 3D ray casts through the main camera, world-to-local conversion, and the pointer on 3D
// colliders: what a toy that is touched in 3D relies on.
#include <gtest/gtest.h>

#include <glm/geometric.hpp>

#include "engine/camera.h"
#include "engine/mesh_shapes.h"
#include "engine/object.h"
#include "engine/physics.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "support/test_world.h"

namespace tb {
namespace {

// Compares by distance, so `eps` bounds the error of the whole vector, not of each component; a
// distance equal to it still passes.
bool Near(glm::vec3 a, glm::vec3 b, float eps = 1e-4f) {
  return glm::distance(a, b) <= eps;
}

// A camera at z -8 facing positive z, and a mesh registered as "ball" for the tests that need one.
// The world and the camera pointer are members initialised before the constructor's body runs, so
// the body can use both.
struct Scene3D {
  Scene3D() {
    Assets::Of(t.world).AddMesh("ball", MakeIcosphere(1.0f, 3));
    GameObject& cam = t.world.CreateObject("Main Camera");
    cam.SetTag(Camera::kMainTag);
    cam.transform().SetLocalPosition({0.0f, 0.0f, -8.0f});
    camera = cam.AddComponent<Camera>();
  }
  // Drops the depth, leaving a screen point that can be given to ScreenPointToRay or to the
  // pointer input.
  glm::vec2 ScreenOf(glm::vec3 p) const {
    const glm::vec3 s = camera->WorldToScreenPoint(p);
    return {s.x, s.y};
  }
  testing::TestWorld t;
  Camera* camera = nullptr;
};

TEST(Raycast3D, ScreenRayReturnsNearestHitPointNormalAndCollider) {
  Scene3D s;
  GameObject& near_ball = s.t.world.CreateObject("Near");
  near_ball.transform().SetLocalPosition({0.0f, 0.0f, 0.0f});
  auto* sphere = near_ball.AddComponent<SphereCollider>();
  sphere->radius = 1.0f;
  GameObject& far_ball = s.t.world.CreateObject("Far");
  far_ball.transform().SetLocalPosition({0.0f, 0.0f, 4.0f});
  // With radius 2 at z 4 its front lies at z 2, behind the near ball, so it can be hit only when
  // the near one is left out.
  far_ball.AddComponent<SphereCollider>()->radius = 2.0f;
  s.t.Frames(1);

  const Ray ray = s.camera->ScreenPointToRay({360.0f, 640.0f});
  EXPECT_TRUE(Near(ray.direction, {0.0f, 0.0f, 1.0f}));
  auto hit = Physics::Raycast(s.t.world, ray);
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->collider, sphere);
  // The unit ball's front is at z -1, and the outward normal there points straight back at the
  // camera.
  EXPECT_TRUE(Near(hit->point, {0.0f, 0.0f, -1.0f}));
  EXPECT_TRUE(Near(hit->normal, {0.0f, 0.0f, -1.0f}));

  // Off-centre: the normal is the sphere's outward normal at the hit.
  hit = Physics::Raycast(s.t.world, s.camera->ScreenPointToRay(s.ScreenOf({0.6f, 0.0f, -0.8f})));
  ASSERT_TRUE(hit);
  // The ball is centred on the origin, so its outward normal equals the normalised hit point. The
  // point aimed at, (0.6, 0, -0.8), lies on the surface because 0.36 + 0.64 = 1.
  EXPECT_TRUE(Near(hit->normal, glm::normalize(hit->point)));
  EXPECT_NEAR(glm::length(hit->point), 1.0f, 1e-4f);

  // A layer outside the mask is passed through; nothing at all is no hit.
  near_ball.SetLayer(3);
  // The reach is infinite so that the mask alone decides what is hit.
  hit = Physics::Raycast(s.t.world, ray, std::numeric_limits<float>::infinity(), ~(1u << 3));
  ASSERT_TRUE(hit);
  EXPECT_EQ(&hit->collider->object(), &far_ball);
  EXPECT_FALSE(Physics::Raycast(s.t.world, s.camera->ScreenPointToRay({5.0f, 5.0f})));
}

TEST(Raycast3D, MeshColliderMeetsTheUndeformedAssetOnAMovedTurnedScaledObject) {
  Scene3D s;
  GameObject& o = s.t.world.CreateObject("Blob");
  o.transform().SetLocalPosition({0.5f, -0.5f, 1.0f});
  o.transform().SetLocalEulerAngles({20.0f, 40.0f, 10.0f});
  // The scale is uniform, so the unit ball becomes one of radius 1.5 and the turn does not alter
  // the expected distance.
  o.transform().SetLocalScale(glm::vec3(1.5f));
  auto* filter = o.AddComponent<MeshFilter>();
  filter->SetSharedMesh(AssetRef<Mesh>::Named(s.t.world, "ball"));
  auto* collider = o.AddComponent<MeshCollider>();  // no mesh named: the filter's asset
  s.t.Frames(1);
  // Squash the drawn copy to half its size: ray casts must not notice.
  for (glm::vec3& v : filter->OwnMesh().vertices) v *= 0.5f;

  const glm::vec3 centre = o.transform().position();
  auto hit = Physics::Raycast(s.t.world, s.camera->ScreenPointToRay(s.ScreenOf(centre)));
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->collider, collider);
  // The full-size asset gives a distance of 1.5, while the squashed copy would give 0.75. The
  // tolerance allows for the flat faces of the mesh, which lie slightly inside the true sphere.
  EXPECT_NEAR(glm::distance(hit->point, centre), 1.5f, 0.02f) << "on the full-size surface";
  EXPECT_NEAR(glm::length(hit->normal), 1.0f, 1e-5f);
  // A dot product above 0.99 keeps the normal within about 8 degrees of the outward direction,
  // which leaves room for a flat face's normal.
  EXPECT_GT(glm::dot(hit->normal, glm::normalize(hit->point - centre)), 0.99f);
  // Negative means the normal faces against the ray, towards the camera.
  EXPECT_LT(glm::dot(hit->normal, s.camera->ScreenPointToRay(s.ScreenOf(centre)).direction), 0.0f);
}

TEST(Raycast3D, WorldToLocalUndoesPositionRotationAndScaleUpTheChain) {
  testing::TestWorld t;
  GameObject& parent = t.world.CreateObject("Parent");
  parent.transform().SetLocalPosition({1.0f, 2.0f, 3.0f});
  parent.transform().SetLocalEulerAngles({0.0f, 90.0f, 0.0f});
  parent.transform().SetLocalScale(glm::vec3(2.0f));
  GameObject& child = t.world.CreateObject("Child", &parent);
  child.transform().SetLocalPosition({0.0f, 1.0f, 0.0f});
  child.transform().SetLocalEulerAngles({30.0f, 0.0f, 15.0f});
  child.transform().SetLocalScale(glm::vec3(0.5f));
  const glm::vec3 local{0.3f, -0.7f, 0.9f};
  const glm::vec3 world = child.transform().TransformPoint(local);
  // A round trip through both transforms: the local point goes to world space and has to come back
  // within the tolerance.
  EXPECT_TRUE(Near(child.transform().InverseTransformPoint(world), local, 1e-5f));
  // The child's origin sits 1 unit up the parent, scaled by 2.
  EXPECT_TRUE(Near(parent.transform().InverseTransformPoint(child.transform().position()),
                   {0.0f, 1.0f, 0.0f}, 1e-5f));
  // The child's (0, 1, 0) is scaled by 2 to (0, 2, 0), left as it is by the turn about y, then
  // moved by (1, 2, 3) to (1, 4, 3).
  EXPECT_TRUE(Near(child.transform().position(), {1.0f, 4.0f, 3.0f}, 1e-5f));
}

// Asks for presses and releases only, so hovering and sliding leave no mark on its counts.
struct PressLog : Component {
  int downs = 0, ups = 0;
  unsigned PointerEvents() const override { return kPointerDown | kPointerUp; }
  void OnPointerDown(const PointerEvent&) override { ++downs; }
  void OnPointerUp(const PointerEvent&) override { ++ups; }
};

TEST(Raycast3D, PointerPressOnAColliderAndItsReleaseAnywhereGoToThatObject) {
  Scene3D s;
  GameObject& ball = s.t.world.CreateObject("Ball");
  ball.AddComponent<SphereCollider>()->radius = 1.0f;
  auto* log = ball.AddComponent<PressLog>();
  s.t.Frames(1);
  Input& input = s.t.world.input();

  // A full press and release that misses must leave the ball uncalled, so the count of one further
  // down belongs to the second press alone.
  input.PushDown({5.0f, 5.0f});  // beside the ball
  s.t.Frames(1);
  input.PushUp({5.0f, 5.0f});
  s.t.Frames(1);
  EXPECT_EQ(log->downs, 0);

  input.PushDown(s.ScreenOf({0.0f, 0.0f, -1.0f}));
  s.t.Frames(1);
  EXPECT_EQ(log->downs, 1);
  // No new input is queued in these frames; the hold and the position have to last by themselves.
  for (int i = 0; i < 3; ++i) {
    s.t.Frames(1);
    EXPECT_TRUE(input.held()) << "held on every frame until released";
  }
  EXPECT_EQ(input.position(), s.ScreenOf({0.0f, 0.0f, -1.0f}));
  input.PushMove({700.0f, 1200.0f});
  // The move and the release are queued for the same frame, far from the ball, and the up must
  // still go to the object that took the press.
  input.PushUp({700.0f, 1200.0f});
  s.t.Frames(1);
  EXPECT_FALSE(input.held());
  EXPECT_EQ(log->ups, 1) << "released off the ball, still heard by it";
}

}  // namespace
}  // namespace tb
