// The deformer and its input in a world: what the finger does to the slimes over frames.
#include "modes/slime/mesh_deformer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <glm/geometric.hpp>

#include "modes/slime/slime_baseline.h"
#include "slime_world.h"

namespace toybox {
namespace {

using testing::SlimeWorld;

// Holds the pointer on `screen` for `frames` frames (pressed on the first).
void Hold(SlimeWorld& s, glm::vec2 screen, int frames) {
  s.t.world.input().PushDown(screen);
  s.t.Frames(frames);
}

TEST(MeshDeformer, HeldPointerDentsTheHitSlimeOnlyAndItsOwnMesh) {
  SlimeWorld s;
  MeshDeformer* left = s.AddSlime("Left", {-1.3f, 0.0f, 0.0f});
  MeshDeformer* right = s.AddSlime("Right", {1.3f, 0.0f, 0.0f});
  s.t.Frames(1);
  ASSERT_TRUE(left->set_up() && right->set_up());
  const SlimeWorld::Snapshot right_rest = SlimeWorld::Take(*right);

  Hold(s, s.ScreenOf({-1.3f, 0.0f, -1.0f}), 10);
  s.t.world.input().PushMove(s.ScreenOf({-1.1f, 0.3f, -1.0f}));  // a slide over the slime
  s.t.Frames(10);

  EXPECT_GT(SlimeWorld::Dent(*left), 0.02f);
  EXPECT_EQ(SlimeWorld::Take(*right), right_rest) << "the other slime is not touched";
  // The front of the left slime gave way: pushed away from the finger, into the slime.
  std::size_t front = 0;
  for (std::size_t i = 0; i < left->vertex_count(); ++i)
    if (left->original_vertex(i).z < left->original_vertex(front).z) front = i;
  EXPECT_GT(left->displaced_vertex(front).z, left->original_vertex(front).z + 0.01f);

  // What is drawn is the object's own mesh, holding the positions; the asset is unchanged.
  auto* filter = s.t.world.Find("Left")->GetComponent<tb::MeshFilter>();
  ASSERT_TRUE(filter->has_own_mesh());
  EXPECT_EQ(filter->drawn_mesh(), left->deforming_mesh());
  EXPECT_EQ(left->deforming_mesh()->vertices[front], left->displaced_vertex(front));
  EXPECT_EQ(filter->shared_mesh()->vertices[front], left->original_vertex(front));
  EXPECT_FALSE(s.t.world.Find("Right")->GetComponent<tb::MeshFilter>()->drawn_mesh() ==
               left->deforming_mesh());
  // Normals follow the dent: recomputed, unit length, and turned where the surface bent.
  const tb::Mesh& drawn = *left->deforming_mesh();
  float most_turned = 1.0f;
  for (std::size_t i = 0; i < drawn.normals.size(); ++i) {
    ASSERT_NEAR(glm::length(drawn.normals[i]), 1.0f, 1e-5f) << i;
    most_turned =
        std::min(most_turned, glm::dot(drawn.normals[i], filter->shared_mesh()->normals[i]));
  }
  EXPECT_LT(most_turned, 0.95f);
}

TEST(MeshDeformer, SpringsBackToRestWhileThePointerIsUpOrOverNothing) {
  SlimeWorld s;
  MeshDeformer* slime = s.AddSlime("Slime", {0.0f, 0.0f, 0.0f});
  s.t.Frames(1);
  Hold(s, s.ScreenOf({0.0f, 0.0f, -1.0f}), 20);
  ASSERT_GT(SlimeWorld::Dent(*slime), 0.02f);
  s.t.world.input().PushUp(s.ScreenOf({0.0f, 0.0f, -1.0f}));
  s.t.Seconds(0.5);
  // Held over empty space: no push, the slime goes on springing back.
  Hold(s, {5.0f, 5.0f}, 1);
  s.t.Seconds(2.0);
  EXPECT_LT(SlimeWorld::Dent(*slime), 1e-3f) << "back at rest 2.5 s after the release";
}

TEST(MeshDeformer, ColliderInFrontOfTheSlimeShieldsIt) {
  SlimeWorld s;
  MeshDeformer* slime = s.AddSlime("Slime", {0.0f, 0.0f, 0.0f});
  tb::GameObject& shield = s.t.world.CreateObject("Glass");
  shield.transform().SetLocalPosition({0.0f, 0.0f, -2.0f});
  shield.AddComponent<tb::BoxCollider>()->size = {3.0f, 3.0f, 0.1f};
  s.t.Frames(1);
  Hold(s, s.ScreenOf({0.0f, 0.0f, -1.0f}), 20);
  EXPECT_EQ(SlimeWorld::Dent(*slime), 0.0f);
}

TEST(MeshDeformer, TimeScaleZeroFreezesTheDentUntilTimeResumes) {
  SlimeWorld s;
  MeshDeformer* slime = s.AddSlime("Slime", {0.0f, 0.0f, 0.0f});
  s.t.Frames(1);
  Hold(s, s.ScreenOf({0.0f, 0.0f, -1.0f}), 10);
  s.t.world.SetTimeScale(0.0f);
  s.t.Frames(1);  // the frame that reads the new scale
  const SlimeWorld::Snapshot frozen = SlimeWorld::Take(*slime);
  s.t.Frames(30);  // still held: pushes scaled by dt 0 add nothing
  EXPECT_EQ(SlimeWorld::Take(*slime), frozen);
  s.t.world.input().PushUp(s.ScreenOf({0.0f, 0.0f, -1.0f}));
  s.t.world.SetTimeScale(1.0f);
  s.t.Seconds(3.0);
  EXPECT_LT(SlimeWorld::Dent(*slime), 1e-3f);
}

TEST(MeshDeformer, QuarterSecondFrameScalesVelocityByMinusAQuarterAfterTheSpring) {
  SlimeWorld s;
  MeshDeformer* slime = s.AddSlime("Slime", {0.0f, 0.0f, 0.0f});
  s.t.Frames(1);
  Hold(s, s.ScreenOf({0.0f, 0.0f, -1.0f}), 10);
  s.t.world.input().PushUp(s.ScreenOf({0.0f, 0.0f, -1.0f}));
  s.t.Frames(1);
  const SlimeWorld::Snapshot before = SlimeWorld::Take(*slime);
  const float dt = 0.25f, k = slime->springForce, damping = slime->damping;
  s.t.world.Step(dt);
  ASSERT_FLOAT_EQ(s.t.world.delta_time(), dt);
  int reversed = 0;
  for (std::size_t i = 0; i < slime->vertex_count(); ++i) {
    const glm::vec3 d = (before.positions[i] - slime->original_vertex(i)) * 1.0f;
    const glm::vec3 v = (before.velocities[i] - d * k * dt) * (1.0f - damping * dt);
    ASSERT_EQ(slime->vertex_velocity(i), v) << i;
    ASSERT_EQ(slime->displaced_vertex(i), before.positions[i] + v * (dt / 1.0f)) << i;
    if (glm::dot(v, before.velocities[i]) < 0.0f) ++reversed;
  }
  EXPECT_GT(reversed, 0) << "a negative damping factor turns velocities around";
}

TEST(MeshDeformer, VertexOnThePushPointGetsNoPush) {
  SlimeWorld s;
  MeshDeformer* slime = s.AddSlime("Slime", {0.0f, 0.0f, 0.0f});
  s.t.Frames(1);
  slime->AddDeformingForce(slime->original_vertex(7), 10.0f);
  EXPECT_EQ(slime->vertex_velocity(7), glm::vec3(0.0f));
  EXPECT_NE(slime->vertex_velocity(8), glm::vec3(0.0f));
}

TEST(MeshDeformer, ZeroXScaleHoldsTheShapeInsteadOfFillingItWithNaN) {
  SlimeWorld s;
  MeshDeformer* slime = s.AddSlime("Slime", {0.0f, 0.0f, 0.0f});
  s.t.Frames(1);
  Hold(s, s.ScreenOf({0.0f, 0.0f, -1.0f}), 10);
  s.t.world.Find("Slime")->transform().SetLocalScale({0.0f, 1.0f, 1.0f});
  const SlimeWorld::Snapshot before = SlimeWorld::Take(*slime);
  s.t.Frames(10);
  EXPECT_EQ(slime->uniform_scale(), 0.0f);
  EXPECT_EQ(SlimeWorld::Take(*slime).positions, before.positions);
  for (const glm::vec3& v : slime->deforming_mesh()->vertices)
    ASSERT_TRUE(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z));
  for (const glm::vec3& n : slime->deforming_mesh()->normals)
    ASSERT_TRUE(std::isfinite(n.x) && std::isfinite(n.y) && std::isfinite(n.z));
}

// Through the component, on a moved, turned and non-uniformly scaled slime: the same bits as
// the plain per-vertex version fed the local push point and the x scale.
TEST(MeshDeformer, MatchesThePlainVersionWithTheXScaleStandingForEveryAxis) {
  SlimeWorld s;
  MeshDeformer* slime = s.AddSlime("Slime", {0.3f, -0.2f, 0.5f});
  tb::Transform& tr = s.t.world.Find("Slime")->transform();
  tr.SetLocalEulerAngles({10.0f, 30.0f, 0.0f});
  tr.SetLocalScale({1.5f, 0.7f, 1.2f});
  s.t.Frames(1);
  tb::slime::testing::BaselineDeformer plain(
      *s.t.world.Find("Slime")->GetComponent<tb::MeshFilter>()->shared_mesh());
  // Both start from the frame already run: rest, no velocity, so the plain one needs no catch-up.
  tb::Mesh plain_mesh = *slime->deforming_mesh();
  const float dt = tb::testing::TestWorld::kStep;
  for (int frame = 0; frame < 40; ++frame) {
    if (frame < 15) {
      const glm::vec3 point(0.2f * std::sin(0.3f * frame), 0.1f, -1.4f);
      slime->AddDeformingForce(point, 10.0f);
      plain.AddDeformingForce(tr.InverseTransformPoint(point), 10.0f, dt, 1.5f);
    }
    s.t.Frames(1);
    plain.Update(plain_mesh, dt, slime->springForce, slime->damping, 1.5f);
    for (std::size_t i = 0; i < slime->vertex_count(); ++i) {
      ASSERT_EQ(slime->displaced_vertex(i), plain.displacedVertices[i]) << frame << " " << i;
      ASSERT_EQ(slime->vertex_velocity(i), plain.vertexVelocities[i]) << frame << " " << i;
    }
    ASSERT_EQ(slime->deforming_mesh()->vertices, plain_mesh.vertices);
  }
  EXPECT_GT(SlimeWorld::Dent(*slime), 0.01f);
}

TEST(MeshDeformer, ObjectWithoutMeshFilterSaysSoAndIgnoresPushes) {
  tb::testing::TestWorld t;
  auto* d = t.world.CreateObject("Bare").AddComponent<MeshDeformer>();
  t.Frames(2);
  EXPECT_FALSE(d->set_up());
  d->AddDeformingForce({0.0f, 0.0f, 0.0f}, 10.0f);
  ASSERT_FALSE(t.world.log().lines().empty());
  EXPECT_NE(t.world.log().lines().back().find("MeshDeformer"), std::string::npos);
}

}  // namespace
}  // namespace toybox
