// Where the ads meet the game: a full-screen ad over fruit slicing stands the game still, so
// nothing falls, nothing is missed and no overlay asks for more ads while it is up.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "modes/toys/fruit_collision1.h"
#include "modes/toys/fruits_collision.h"
#include "modes/toys/toy_scene.h"
#include "services/ads/ad_screen.h"
#include "services/ads/ad_services.h"
#include "services/ads/main_thread_executor.h"
#include "services/ads/sandbox_ad_networks.h"
#include "support/test_world.h"

namespace toybox::testing {
namespace {

TEST(AdsMeetPlay, FruitStandsStillUnderAnInterstitial) {
  tb::testing::TestWorld t;
  tb::ads::MainThreadExecutor executor;
  tb::ads::AdSandbox sandbox(tb::ads::SandboxSettings{}, 1, [] { return true; });
  executor.Install(t.world);
  sandbox.Install(t.world);
  auto& s = tb::ads::Services(t.world);
  s.primary = &sandbox.primary();
  s.executor = &executor;
  std::shared_ptr<tb::ads::FullScreenAd> ad;
  sandbox.primary().Load(tb::ads::AdFormat::Interstitial, "unit", tb::ads::AdRequest{},
                         [&](std::shared_ptr<tb::ads::FullScreenAd> a, auto) { ad = a; });
  t.LoadContent("FruitCollecting");
  t.Frames(1);
  auto* cutter = t.world.FindObjectOfType<FruitsCollision>();
  auto* zone = t.world.FindObjectOfType<Fruit_Collision1>();
  ASSERT_TRUE(cutter && zone);
  cutter->getReadyToStart();
  t.Seconds(4);  // fruit in flight, the first ones already past the miss zone
  ASSERT_TRUE(ad);
  ad->Show();
  t.Frames(1);  // the ad comes on screen, and from there the game stands still
  ASSERT_TRUE(t.world.paused());
  const std::size_t spawned = Spawned(t.world).size();
  ASSERT_GT(spawned, 0u);
  std::vector<glm::vec3> where;
  for (tb::GameObject* o : Spawned(t.world)) where.push_back(o->transform().position());
  const std::int32_t misses = zone->id;
  t.Seconds(4.9);  // the ad's 5 s countdown
  ASSERT_TRUE(tb::ads::Screen(t.world).full_screen);
  EXPECT_EQ(Spawned(t.world).size(), spawned);
  std::vector<glm::vec3> now;
  for (tb::GameObject* o : Spawned(t.world)) now.push_back(o->transform().position());
  EXPECT_EQ(now, where);
  EXPECT_EQ(zone->id, misses);
  EXPECT_FALSE(t.world.Find("AdCanvas"));  // no overlay asked for while the ad is up
  EXPECT_TRUE(TimeScaleLines(t.world).empty());

  t.Seconds(1);  // closed on its own; the game carries on where it stood
  EXPECT_FALSE(tb::ads::Screen(t.world).full_screen);
  EXPECT_FALSE(t.world.paused());
  t.Seconds(1);
  EXPECT_NE(Spawned(t.world).size(), spawned);
  std::vector<bool> pauses;
  for (const auto& l : t.world.trace().lines())
    if (l["kind"] == "pause") pauses.push_back(l["paused"].get<bool>());
  EXPECT_EQ(pauses, (std::vector<bool>{true, false}));
}

}  // namespace
}  // namespace toybox::testing
