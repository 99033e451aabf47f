// Bulb breaking on the "BulbScene" scene: template order, the saved fall speed and its steps,
// the fall itself, collecting, breaking, and broken bulbs in the miss zone.
#include <gtest/gtest.h>

#include <glm/gtc/quaternion.hpp>
#include <string>
#include <vector>

#include "ads/fake_ad_layer.h"
#include "engine/particles.h"
#include "engine/physics.h"
#include "modes/toys/bulb_break.h"
#include "modes/toys/bulb_manager.h"
#include "modes/toys/fruit_collision1.h"
#include "modes/toys/move_down.h"
#include "modes/toys/toy_scene.h"

namespace {

using tb::testing::TestWorld;
using toybox::bulbManager;
using namespace toybox::testing;

// Holds the world and the two objects that bulbs run into: the manager that collects them and the
// zone that counts misses. Both pointers belong to the scene loaded by Load and must be looked up
// again after a reload.
struct BulbRig {
  TestWorld t;
  bulbManager* tool = nullptr;
  toybox::Fruit_Collision1* zone = nullptr;
  void Load() {
    AddOverlay(t.world);
    t.LoadContent("BulbScene");
    t.Frames(1);
    tool = t.world.FindObjectOfType<bulbManager>();
    zone = t.world.FindObjectOfType<toybox::Fruit_Collision1>();
    ASSERT_TRUE(tool && zone);
  }
  // Spawns at once, without the timed chain, and relies on the newest bulb being last in the list.
  tb::GameObject* NewBulb() {
    tool->Generate_fruit();
    return Spawned(t.world).back();
  }
  // The odd fallback matches no expected speed, so a key that was never written fails the
  // comparison.
  std::int32_t Speed() { return t.prefs.GetInt("mySpeed", 12345); }
  FakeOverlay* overlay() {
    return dynamic_cast<FakeOverlay*>(toybox::AdOverlay::instance(t.world));
  }
};

struct Bulb : ::testing::Test, BulbRig {
  void SetUp() override { Load(); }
};

TEST_F(Bulb, TemplatesComeInTurnWhateverTheSpawnPoints) {
  std::vector<std::string> names;
  // Four templates in turn, so the ninth spawn is template 0 again.
  for (int i = 0; i < 9; ++i) names.push_back(NewBulb()->name());
  EXPECT_EQ(names,
            (std::vector<std::string>{"ToyBulb0", "ToyBulb1", "ToyBulb2", "ToyBulb3", "ToyBulb0",
                                      "ToyBulb1", "ToyBulb2", "ToyBulb3", "ToyBulb0"}));
  tb::GameObject* b = Spawned(t.world).back();
  EXPECT_EQ(b->transform().local_scale(), glm::vec3(1.2f, 1.2f, 0.0f));
  EXPECT_EQ(b->GetComponent<tb::RectTransform>()->sizeDelta, glm::vec2(90, 120));
  // number names the lane used by the latest spawn. Only x is compared, because the lane decides
  // where across the screen the bulb falls.
  const glm::vec3 from =
      t.world.Find("Lane" + std::to_string(tool->number))->transform().position();
  EXPECT_NEAR(b->transform().position().x, from.x, 1e-3f);
}

// A step is written once enough cycles have started, unless too many bulbs are already collected.
// At 15 cycles a counter of 30 still gives -500 and 31 does not; at 65 cycles a counter of 60
// leaves only -800. Results run from slowest to fastest, so the last one is the speed that stays.
TEST_F(Bulb, SpeedStepsPairCyclesStartedWithBulbsCollected) {
  struct Case {
    int cycles, counter;
    std::vector<std::int32_t> writes;
  };
  const std::vector<Case> cases = {
      {14, -1, {}},
      {15, -1, {-500}},
      {15, 30, {-500}},
      {15, 31, {}},
      {31, 10, {-500, -700}},
      {31, 31, {-700}},
      {31, 46, {}},
      {46, 0, {-500, -700, -800}},
      {65, 60, {-800}},
      {66, 61, {-900}},
      {66, 0, {-500, -700, -800, -900}},
      {100, 200, {-900}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(bulbManager::SpeedSteps(c.cycles, c.counter), c.writes)
        << c.cycles << " cycles, counter " << c.counter;
  }
}

TEST_F(Bulb, WithOneChainTheSavedSpeedRisesAtCycles15_31_46And66) {
  tool->stratTheFuntion();
  EXPECT_EQ(Speed(), -300);
  std::vector<std::pair<int, std::int32_t>> changes;  // (cycle, speed)
  std::int32_t last = Speed();
  // Nothing is collected here, so the counter holds back no step. The loop runs past 66, the last
  // cycle that changes the speed, and records only the value left at the end of a frame.
  while (tool->countValue < 70) {
    t.Frames(1);
    if (Speed() != last) {
      last = Speed();
      changes.emplace_back(tool->countValue, last);
    }
  }
  EXPECT_EQ(changes, (std::vector<std::pair<int, std::int32_t>>{
                         {15, -500}, {31, -700}, {46, -800}, {66, -900}}));
}

TEST_F(Bulb, ASpeedChangeReachesEveryFallingBulbOnTheNextFrame) {
  tb::GameObject* a = NewBulb();
  tb::GameObject* b = NewBulb();
  t.Frames(1);
  const float ya = a->transform().position().y;
  t.Frames(1);
  // The start function has not run and no speed is saved, so the default applies: -300 per second
  // over one frame of 1/60 s is -5.
  EXPECT_NEAR(a->transform().position().y - ya, -300.0f / 60, 1e-3f);  // the default
  // Both bulbs already exist when the value changes, so the drop of 15 on the next frame shows
  // that a falling bulb reads the saved speed again and does not keep the one from its spawn.
  t.prefs.SetInt("mySpeed", -900);
  const float yb = b->transform().position().y;
  t.Frames(1);
  EXPECT_NEAR(b->transform().position().y - yb, -900.0f / 60, 1e-3f);
}

TEST_F(Bulb, FallFollowsTheBulbsOwnAxesButNotItsScale) {
  tb::GameObject* b = NewBulb();
  // A quarter turn about z points the bulb's own down along world +x, so -5 on its y axis becomes
  // +5 in x. If the scale of 3 counted, the move would be 15.
  b->transform().SetLocalEulerAngles({0, 0, 90});
  b->transform().SetLocalScale({3, 3, 1});
  const glm::vec3 p = b->transform().position();
  t.Frames(1);
  const glm::vec3 d = b->transform().position() - p;
  EXPECT_NEAR(d.x, 300.0f / 60, 1e-2f);  // down its own y: rotated a quarter turn
  EXPECT_NEAR(d.y, 0.0f, 1e-2f);
}

TEST_F(Bulb, LeavingFastKeepsTheSpeedAndTheNextStartWritesMinus300) {
  t.prefs.SetInt("mySpeed", -800);
  t.world.LoadScene("BulbScene");
  t.Frames(2);
  EXPECT_EQ(Speed(), -800);
  // The manager is looked up again because the reload replaced the one found in Load. Loading
  // alone keeps the saved speed; only the start function writes -300.
  t.world.FindObjectOfType<bulbManager>()->stratTheFuntion();
  EXPECT_EQ(Speed(), -300);
}

TEST_F(Bulb, CollectingFillsTheBarShowsTheBulbAndThe51stShowsNext) {
  tool->stratTheFuntion();
  tb::GameObject* first = NewBulb();
  // Calls the trigger handler directly, so no bulb has to fall into the collector. One bulb fills
  // 0.02 of the bar, or 1/50.
  tool->OnTriggerEnter2D(*first->GetComponent<tb::Collider2D>());
  EXPECT_NEAR(BarFill(t.world), 0.02f, 1e-7f);
  EXPECT_EQ(ShownSlots(t.world), std::vector<int>{0});
  EXPECT_EQ(t.world.Find("Slot0")->GetComponent<tb::Image>()->sprite, "bulb_0");
  EXPECT_TRUE(t.world.Find("CatchSparks")->GetComponent<tb::ParticleSystem>()->is_playing());
  // These bring the total to 50. The bar's worth of bulbs is then collected, yet completion comes
  // only with the next one.
  for (int i = 0; i < 49; ++i) tool->OnTriggerEnter2D(*NewBulb()->GetComponent<tb::Collider2D>());
  EXPECT_FALSE(tool->chk1);
  EXPECT_EQ(t.world.Find("NextButton"), nullptr);
  tool->OnTriggerEnter2D(*NewBulb()->GetComponent<tb::Collider2D>());
  EXPECT_TRUE(tool->chk1);
  EXPECT_NE(t.world.Find("NextButton"), nullptr);
  EXPECT_EQ(ShownSlots(t.world).size(), 19u);
  // Complete: a further start call does nothing.
  const int cycles = tool->countValue;
  tool->Callingfruitgenerations();
  EXPECT_EQ(tool->countValue, cycles);
}

TEST_F(Bulb, BreakingSwapsThePictureAndReArmsTheMissZone) {
  // Set by hand so that breaking the bulb has something to clear.
  zone->oneTime = true;
  tb::GameObject* b = NewBulb();
  t.Frames(1);  // the bulb finds the miss zone
  auto* brk = b->GetComponent<toybox::bulbBreak>();
  ASSERT_EQ(brk->_fruit.get(), zone);
  brk->breaked();
  EXPECT_TRUE(brk->bBreak);
  EXPECT_FALSE(zone->oneTime);
  EXPECT_EQ(zone->id, -2);
  EXPECT_FALSE(b->GetComponent<tb::Image>()->enabled());
  EXPECT_TRUE(t.world.Find("Broken") != nullptr);
  EXPECT_FALSE(b->transform().children()[0]->object().active_self());
}

TEST_F(Bulb, ABrokenBulbInTheMissZoneIsRemovedUncountedAndStillCountsWhenCollected) {
  // Two broken bulbs go through the zone first, and the count must still read 0 afterwards.
  for (int i = 0; i < 2; ++i) {
    tb::GameObject* b = NewBulb();
    b->GetComponent<toybox::bulbBreak>()->breaked();
    zone->OnTriggerEnter2D(*b->GetComponent<tb::Collider2D>());
  }
  EXPECT_EQ(zone->id, 0);
  // Removal takes effect by the next frame, so the spawn list is read only after one has passed.
  t.Frames(1);
  EXPECT_TRUE(Spawned(t.world).empty());
  // Three whole bulbs are then missed and raise exactly one overlay request. Had the broken ones
  // counted, the request would have come at a different bulb.
  for (int i = 0; i < 3; ++i) zone->OnTriggerEnter2D(*NewBulb()->GetComponent<tb::Collider2D>());
  EXPECT_EQ(overlay()->pause_panels, std::vector<bool>{true});
  tb::GameObject* broken = NewBulb();
  broken->GetComponent<toybox::bulbBreak>()->breaked();
  // A broken bulb caught by the collector fills the bar by the same 0.02 as a whole one.
  tool->OnTriggerEnter2D(*broken->GetComponent<tb::Collider2D>());
  EXPECT_NEAR(BarFill(t.world), 0.02f, 1e-7f);
}

TEST_F(Bulb, TappingAFallingBulbBreaksIt) {
  tb::GameObject* b = NewBulb();
  t.Frames(1);
  const auto r = b->GetComponent<tb::RectTransform>()->ScreenRect();
  ASSERT_TRUE(r);
  // Let it come on screen first.
  t.Seconds(1.0);
  // The rectangle is read again because the bulb has fallen for a second since the first reading.
  // Its entries are left, bottom or top edge, width and height, so adding half the size gives the
  // centre.
  const auto on = b->GetComponent<tb::RectTransform>()->ScreenRect();
  const glm::vec2 centre{(*on)[0] + (*on)[2] / 2, (*on)[1] + (*on)[3] / 2};
  t.world.input().PushDown(centre);
  // A frame runs between press and release so that the input sees them as two separate events.
  t.Frames(1);
  t.world.input().PushUp(centre);
  t.Frames(1);
  EXPECT_TRUE(b->GetComponent<toybox::bulbBreak>()->bBreak);
}

// Leaving by this button only records preferences here: the ad marker and the name of the scene to
// go to next.
TEST_F(Bulb, HomeButtonTakesTheHomeHandOff) {
  tool->HomeButton();
  EXPECT_EQ(t.prefs.GetInt("showAds", 0), 5);
  EXPECT_EQ(t.prefs.GetString("sceneName", ""), "ModeSelection");
}

}  // namespace
