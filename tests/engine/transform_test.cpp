/*
 * Checks transform maths: Euler conversion, parent chains, reparenting, and the cached world pose
 * with its version number. The cache tests fill the caches, change one object in a chain, and
 * compare the results with a matrix multiplied afresh from the local ones. The version must differ
 * after a change to the transform or to one above it, and stay the same when a pose is merely set
 * again.
 */
#include "engine/transform.h"

#include <gtest/gtest.h>

#include <glm/gtc/epsilon.hpp>

#include "support/test_world.h"

namespace {

// Compares each component with an absolute tolerance, so angles must match as numbers: 350 and -10
// degrees count as different.
bool Near(glm::vec3 a, glm::vec3 b) {
  return glm::all(glm::epsilonEqual(a, b, 1e-4f));
}

TEST(Transform, EulerAnglesRoundTrip) {
  const glm::vec3 cases[] = {{0, 0, 0},  {30, 0, 0},   {0, 45, 0},
                             {0, 0, 90}, {10, 20, 30}, {350, 170, 5}};
  for (const auto& e : cases) {
    EXPECT_TRUE(Near(tb::EulerFromQuat(tb::QuatFromEuler(e)), e))
        << e.x << " " << e.y << " " << e.z;
  }
}

TEST(Transform, ParentChainAndReparenting) {
  tb::testing::TestWorld t;
  auto& parent = t.world.CreateObject("p");
  auto& child = t.world.CreateObject("c", &parent);
  parent.transform().SetLocalPosition({10, 0, 0});
  parent.transform().SetLocalEulerAngles({0, 0, 90});
  parent.transform().SetLocalScale({2, 2, 2});
  child.transform().SetLocalPosition({1, 0, 0});
  // The child's (1, 0, 0) is scaled to (2, 0, 0), turned 90 degrees about z to (0, 2, 0), then
  // moved by the parent to (10, 2, 0).
  EXPECT_TRUE(Near(child.transform().position(), {10, 2, 0}));
  EXPECT_TRUE(Near(parent.transform().InverseTransformPoint({10, 2, 0}), {1, 0, 0}));
  // Sets a world position, so the parent's move, turn and scale have to be undone to get the local
  // one.
  child.transform().SetPosition({0, 0, 5});
  EXPECT_TRUE(Near(child.transform().position(), {0, 0, 5}));
  // With true the world pose is kept, so the local values must change as the parent's share falls
  // away.
  child.transform().SetParent(nullptr, true);
  EXPECT_TRUE(Near(child.transform().position(), {0, 0, 5}));
  EXPECT_EQ(parent.child_count(), 0u);
}

// The world pose is cached; every way a pose can change must reach the cache of the
// transform and of everything under it.
struct PoseChange {
  const char* name;
  // A plain function pointer, so the lambdas in the table cannot capture; they get all four
  // objects and use what they need.
  void (*act)(tb::GameObject& root, tb::GameObject& mid, tb::GameObject& leaf,
              tb::GameObject& other);
};

// The reference value: walks up the parents, putting each local matrix on the left, and never asks
// for the cached world pose.
glm::mat4 ChainMatrix(const tb::Transform& t) {
  glm::mat4 m = t.LocalMatrix();
  for (const tb::Transform* p = t.parent(); p; p = p->parent()) m = p->LocalMatrix() * m;
  return m;
}

TEST(Transform, CachedWorldPosesFollowEveryChangeUpTheChain) {
  const PoseChange changes[] = {
      {"root moves",
       [](auto& root, auto&, auto&, auto&) {
         root.transform().SetLocalPosition({3, 4, 5});
       }},
      {"root turns",
       [](auto& root, auto&, auto&, auto&) {
         root.transform().SetLocalEulerAngles({0, 90, 0});
       }},
      {"root scales",
       [](auto& root, auto&, auto&, auto&) {
         root.transform().SetLocalScale({2, 3, 4});
       }},
      {"middle moves by world position",
       [](auto&, auto& mid, auto&, auto&) {
         mid.transform().SetPosition({-1, 0, 2});
       }},
      {"middle turns by world rotation",
       [](auto&, auto& mid, auto&, auto&) {
         mid.transform().SetRotation(tb::QuatFromEuler({45, 0, 0}));
       }},
      {"middle changes parent, pose kept",
       [](auto&, auto& mid, auto&, auto& other) {
         mid.transform().SetParent(&other.transform(), true);
       }},
      {"middle changes parent, local kept",
       [](auto&, auto& mid, auto&, auto& other) {
         mid.transform().SetParent(&other.transform(), false);
       }},
      {"leaf leaves its parent",
       [](auto&, auto&, auto& leaf, auto&) { leaf.transform().SetParent(nullptr, false); }},
  };
  for (const auto& c : changes) {
    // A fresh world for each change, so that one change cannot hide or cause the failure of
    // another.
    tb::testing::TestWorld t;
    auto& other = t.world.CreateObject("other");
    // Given a pose unlike root's, so that moving under it with the local pose kept really alters
    // the world pose.
    other.transform().SetLocalPosition({0, -7, 0});
    other.transform().SetLocalEulerAngles({0, 0, 30});
    auto& root = t.world.CreateObject("root");
    auto& mid = t.world.CreateObject("mid", &root);
    auto& leaf = t.world.CreateObject("leaf", &mid);
    root.transform().SetLocalPosition({1, 0, 0});
    mid.transform().SetLocalPosition({0, 1, 0});
    mid.transform().SetLocalEulerAngles({0, 0, 90});
    leaf.transform().SetLocalPosition({0, 0, 1});
    leaf.transform().SetLocalScale({0.5f, 0.5f, 0.5f});
    // Read everything once, so the caches are filled before the change.
    for (auto* o : {&root, &mid, &leaf}) (void)o->transform().LocalToWorld();
    const std::uint64_t before = leaf.transform().version();
    c.act(root, mid, leaf, other);
    for (auto* o : {&root, &mid, &leaf}) {
      const tb::Transform& tr = o->transform();
      const glm::mat4 want = ChainMatrix(tr);
      // Column 3 of the matrix holds the translation.
      EXPECT_TRUE(Near(tr.position(), glm::vec3(want[3]))) << c.name << ": " << o->name();
      EXPECT_TRUE(Near(tr.TransformPoint({1, 2, 3}), glm::vec3(want * glm::vec4(1, 2, 3, 1))))
          << c.name << ": " << o->name();
      EXPECT_TRUE(
          Near(tr.InverseTransformPoint(glm::vec3(want * glm::vec4(1, 2, 3, 1))), {1, 2, 3}))
          << c.name << ": " << o->name();
      // The w of 0 leaves out translation, and normalizing removes scale. After "root scales", the
      // leaf's x axis becomes (0, 0.5, 0) under the turned middle, (0, 1.5, 0) under root, and (0,
      // 1, 0) once normalized.
      EXPECT_TRUE(Near(tr.rotation() * glm::vec3(1, 0, 0),
                       glm::normalize(glm::vec3(want * glm::vec4(1, 0, 0, 0)))))
          << c.name << ": " << o->name();
    }
    // This holds even for the change that keeps the middle's world pose: a new parent counts as a
    // change for the leaf too.
    EXPECT_NE(leaf.transform().version(), before) << c.name;
  }
}

TEST(Transform, AStillPoseKeepsItsVersion) {
  tb::testing::TestWorld t;
  auto& root = t.world.CreateObject("root");
  auto& leaf = t.world.CreateObject("leaf", &root);
  root.transform().SetLocalPosition({1, 2, 3});
  // Read on the leaf while root is set below, so the check covers changes passed down from a
  // parent.
  const std::uint64_t v = leaf.transform().version();
  root.transform().SetLocalPosition({1, 2, 3});  // the same pose again
  t.Frames(2);
  EXPECT_EQ(leaf.transform().version(), v);
  leaf.transform().SetLocalScale({2, 2, 2});
  EXPECT_NE(leaf.transform().version(), v);
}

}  // namespace
