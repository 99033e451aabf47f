#include <gtest/gtest.h>

#include <glm/gtc/epsilon.hpp>

#include "engine/transform.h"
#include "support/test_world.h"

namespace {

bool Near(glm::vec3 a, glm::vec3 b) { return glm::all(glm::epsilonEqual(a, b, 1e-4f)); }

TEST(Transform, EulerAnglesRoundTrip) {
  const glm::vec3 cases[] = {{0, 0, 0}, {30, 0, 0}, {0, 45, 0}, {0, 0, 90}, {10, 20, 30}, {350, 170, 5}};
  for (const auto& e : cases) {
    EXPECT_TRUE(Near(tb::EulerFromQuat(tb::QuatFromEuler(e)), e)) << e.x << " " << e.y << " " << e.z;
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
  EXPECT_TRUE(Near(child.transform().position(), {10, 2, 0}));
  EXPECT_TRUE(Near(parent.transform().InverseTransformPoint({10, 2, 0}), {1, 0, 0}));
  child.transform().SetPosition({0, 0, 5});
  EXPECT_TRUE(Near(child.transform().position(), {0, 0, 5}));
  child.transform().SetParent(nullptr, true);
  EXPECT_TRUE(Near(child.transform().position(), {0, 0, 5}));
  EXPECT_EQ(parent.child_count(), 0u);
}

}  // namespace
