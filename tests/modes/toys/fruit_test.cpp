// Fruit slicing on the "FruitCollecting" scene: the spawn cycle, cuts, bombs, the collection
// box and side bar, the miss zone and its pause-variant overlay, and the scene's commands.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "ads/fake_ad_layer.h"
#include "app/trace_lines.h"
#include "engine/particles.h"
#include "engine/physics.h"
#include "engine/tween.h"
#include "modes/toys/fruit_collecting.h"
#include "modes/toys/fruit_collision1.h"
#include "modes/toys/fruits_collision.h"
#include "modes/toys/toy_scene.h"

namespace {

using tb::testing::TestWorld;
using toybox::FruitsCollision;
using namespace toybox::testing;

// The scene in a fresh world.
struct FruitRig {
  TestWorld t;
  FruitsCollision* cutter = nullptr;
  toybox::Fruit_Collision1* zone = nullptr;
  void Load(bool fake_overlay) {
    if (fake_overlay) AddOverlay(t.world);
    t.LoadContent("FruitCollecting");
    t.Frames(1);
    cutter = t.world.FindObjectOfType<FruitsCollision>();
    zone = t.world.FindObjectOfType<toybox::Fruit_Collision1>();
    ASSERT_TRUE(cutter && zone);
  }
  // A fruit or bomb copy that has not started flying, touching the cutter.
  void Touch(const char* what) {
    tb::GameObject* o = t.world.Instantiate(what, {0, 0, 0}, glm::quat(1, 0, 0, 0));
    ASSERT_NE(o, nullptr);
    cutter->OnTriggerEnter2D(*o->GetComponent<tb::Collider2D>());
  }
  void Miss(const char* what = "ToyFruit") {
    tb::GameObject* o = t.world.Instantiate(what, {0, 0, 0}, glm::quat(1, 0, 0, 0));
    zone->OnTriggerEnter2D(*o->GetComponent<tb::Collider2D>());
  }
  FakeOverlay* overlay() {
    return dynamic_cast<FakeOverlay*>(toybox::AdOverlay::instance(t.world));
  }
};

struct Fruit : ::testing::Test, FruitRig {};

TEST_F(Fruit, SpawnsFourFruitThenABombOneEvery073Seconds) {
  Load(true);
  cutter->getReadyToStart();
  EXPECT_EQ(cutter->counter, -1);
  std::vector<std::string> tags;
  std::vector<double> times;
  std::set<std::uint64_t> seen;
  for (int f = 0; f < 60 * 8 && tags.size() < 10; ++f) {
    t.Frames(1);
    for (tb::GameObject* o : Spawned(t.world)) {
      const std::uint64_t key = (std::uint64_t{o->id().generation} << 32) | o->id().index;
      if (!seen.insert(key).second) continue;
      tags.push_back(o->tag());
      times.push_back(t.world.clock().game_time);
    }
  }
  ASSERT_EQ(tags.size(), 10u);
  const std::vector<std::string> want = {"fruitninja", "fruitninja", "fruitninja", "fruitninja",
                                         "bomb"};
  for (std::size_t i = 0; i < tags.size(); ++i) EXPECT_EQ(tags[i], want[i % 5]) << i;
  for (std::size_t i = 1; i < times.size(); ++i) {
    EXPECT_NEAR(times[i] - times[i - 1], 0.73, 1.0 / 60 + 1e-6) << i;
  }
}

TEST_F(Fruit, ACopyIsPlacedUnderAllitemsSizedAndSentAlongItsLanesPath) {
  Load(true);
  for (int i = 0; i < 10; ++i) {
    cutter->Generate_fruit();
    tb::GameObject* copy = Spawned(t.world).back();
    const bool bomb = copy->tag() == "bomb";
    EXPECT_EQ(copy->parent()->name(), "Allitems");
    EXPECT_EQ(copy->transform().local_scale(),
              bomb ? glm::vec3(1, 1, 0) : glm::vec3(0.8f, 0.8f, 0));
    const std::string lane = "m" + std::to_string(cutter->number + 1);
    auto* tween = copy->GetComponent<tb::Tween>();
    for (const char* id : {"m1", "m2", "m3"}) EXPECT_EQ(tween->IsPlaying(id), lane == id);
    const glm::vec3 from =
        t.world.Find("Lane" + std::to_string(cutter->number))->transform().position();
    EXPECT_NEAR(copy->transform().position().x, from.x, 1e-3f);
    if (!bomb) {
      auto* img = copy->GetComponent<tb::Image>();
      const auto& fruits = cutter->Fruits;
      EXPECT_NE(std::find(fruits.begin(), fruits.end(), img->sprite), fruits.end());
      EXPECT_EQ(img->rect_transform()->sizeDelta.x, img->sprite == "fruit_apple" ? 100.0f : 110.0f);
    }
  }
}

TEST_F(Fruit, FromAnEmptyBarThe51stCutShowsNextAndNoFurtherCycleStarts) {
  Load(true);
  tb::GameObject* next = t.world.Find("NextButton");
  ASSERT_FALSE(next);  // hidden: Find sees active objects only
  cutter->getReadyToStart();
  for (int i = 0; i < 50; ++i) Touch("ToyFruit");
  EXPECT_LT(BarFill(t.world), 1.0f);
  EXPECT_FALSE(cutter->chk1);
  Touch("ToyFruit");
  EXPECT_EQ(BarFill(t.world), 1.0f);
  EXPECT_TRUE(cutter->chk1);
  EXPECT_NE(t.world.Find("NextButton"), nullptr);
  // The cycle under way still spawns its object; then nothing more comes.
  t.Seconds(1.0);
  const std::size_t after = Spawned(t.world).size();
  EXPECT_LE(after, 1u);
  t.Seconds(3.0);
  EXPECT_EQ(t.world.scheduler().running(), 0u);
}

TEST_F(Fruit, CutPlaysSoundAndParticlesFillsTheBarAndShowsTheFruitsPicture) {
  Load(true);
  t.world.trace().KeepLines(true);
  tb::GameObject* fruit = t.world.Instantiate("ToyFruit", {0, 0, 0}, glm::quat(1, 0, 0, 0));
  fruit->GetComponent<tb::Image>()->sprite = "toys_orange";
  cutter->OnTriggerEnter2D(*fruit->GetComponent<tb::Collider2D>());
  EXPECT_NEAR(BarFill(t.world), 0.02f, 1e-7f);
  EXPECT_EQ(ShownSlots(t.world), std::vector<int>{0});
  EXPECT_EQ(t.world.Find("Slot0")->GetComponent<tb::Image>()->sprite, "toys_orange");
  EXPECT_TRUE(t.world.Find("CutSparks")->GetComponent<tb::ParticleSystem>()->is_playing());
  auto sounds = LinesOf(t.world, "sound");
  ASSERT_FALSE(sounds.empty());
  EXPECT_EQ(sounds.back()["clip"], "toys_cut");
  t.Frames(1);
  EXPECT_EQ(t.world.Find("ToyFruit"), nullptr);  // destroyed at the frame's end
}

// A cut fruit falls apart into its two halves, with a splash the colour of its skin; the
// halves part, hold still while the game is paused, and are gone within a second.
TEST_F(Fruit, ACutFruitFallsApartIntoItsHalves) {
  Load(true);
  tb::GameObject* fruit = t.world.Instantiate("ToyFruit", {300, 600, 0}, glm::quat(1, 0, 0, 0));
  fruit->GetComponent<tb::Image>()->sprite = "fruit_orange";
  cutter->OnTriggerEnter2D(*fruit->GetComponent<tb::Collider2D>());
  tb::GameObject* halves = t.world.Find("ToyFruitHalves");
  ASSERT_NE(halves, nullptr);
  EXPECT_EQ(halves->parent(), t.world.Find("CutPieces"));
  EXPECT_TRUE(Spawned(t.world).empty());  // the pieces are not counted among the flying
  tb::GameObject* left = t.world.Find("Left");
  tb::GameObject* right = t.world.Find("Right");
  ASSERT_TRUE(left && right);
  EXPECT_EQ(left->GetComponent<tb::Image>()->sprite, "fruit_orange_half");
  EXPECT_EQ(right->GetComponent<tb::Image>()->sprite, "fruit_orange_half");
  auto* juice = t.world.Find("Juice")->GetComponent<tb::ParticleSystem>();
  EXPECT_TRUE(juice->is_playing());
  EXPECT_GT(juice->startColor.x, juice->startColor.y);  // orange: red over green over blue
  EXPECT_GT(juice->startColor.y, juice->startColor.z);
  t.Seconds(0.25);
  const float apart = right->transform().position().x - left->transform().position().x;
  EXPECT_GT(apart, 60.0f);
  t.world.SetTimeScale(0.0f);
  t.Seconds(2.0);
  EXPECT_NEAR(right->transform().position().x - left->transform().position().x, apart, 1e-3f);
  t.world.SetTimeScale(1.0f);
  t.Seconds(0.6);
  EXPECT_EQ(t.world.Find("ToyFruitHalves"), nullptr);
}

TEST_F(Fruit, CutsPastTheNineteenthSlotFillTheBarButShowNoNewSlot) {
  Load(true);
  for (int i = 0; i < 19; ++i) Touch("ToyFruit");
  EXPECT_EQ(cutter->counter, 18);
  const float before = BarFill(t.world);
  Touch("ToyFruit");
  EXPECT_EQ(cutter->counter, 19);
  EXPECT_NEAR(BarFill(t.world) - before, 0.02f, 1e-6f);
  EXPECT_EQ(ShownSlots(t.world).size(), 19u);
}

TEST_F(Fruit, BombCases) {
  struct Case {
    int cuts;  // fruit cut before the bomb
    int counter_after;
    std::vector<int> slots_after;
    float bar_after;
  };
  const std::vector<Case> cases = {
      {0, -1, {}, 0.0f},   // right after the start: only sound and particles
      {5, 0, {0}, 0.02f},  // slots 4, 3, 2, 1 go; slot 0 stays
      {2, -1, {}, 0.0f},   // fewer than four: back to none, never below -1
      {22, 17, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17}, 0.36f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cuts);
    FruitRig f;
    f.Load(true);
    for (int i = 0; i < c.cuts; ++i) f.Touch("ToyFruit");
    f.Touch("ToyBomb");
    EXPECT_EQ(f.cutter->counter, c.counter_after);
    EXPECT_EQ(ShownSlots(f.t.world), c.slots_after);
    EXPECT_NEAR(BarFill(f.t.world), c.bar_after, 1e-5f);
    EXPECT_FALSE(f.cutter->chk1);
    auto sounds = LinesOf(f.t.world, "sound");
    ASSERT_FALSE(sounds.empty());
    EXPECT_EQ(sounds.back()["clip"], "toys_boom");
  }
}

TEST_F(Fruit, ThirdMissAsksForThePauseOverlayAndACutReArmsForFiveMore) {
  Load(true);
  Miss();
  Miss();
  EXPECT_EQ(overlay()->asks, 0);
  Miss();
  EXPECT_EQ(overlay()->pause_panels, std::vector<bool>{true});
  EXPECT_TRUE(zone->oneTime);
  for (int i = 0; i < 6; ++i) Miss();  // held: not counted
  EXPECT_EQ(overlay()->asks, 1);
  Miss("ToyBomb");  // bombs never count
  Touch("ToyFruit");
  EXPECT_FALSE(zone->oneTime);
  EXPECT_EQ(zone->id, -2);
  for (int i = 0; i < 4; ++i) Miss();
  EXPECT_EQ(overlay()->asks, 1);
  Miss();
  EXPECT_EQ(overlay()->pause_panels, (std::vector<bool>{true, true}));
  t.Frames(1);
  EXPECT_TRUE(Spawned(t.world).empty() || t.world.Find("ToyFruit") == nullptr);
}

TEST_F(Fruit, WithoutAnOverlayTheThirdMissOnlyHoldsTheCount) {
  t.LoadContent("FruitCollecting");
  // The scene's own overlay is there once it starts; take it away to see the bare miss zone.
  t.Frames(1);
  t.world.Destroy(*t.world.Find("AdsOverlay"));
  t.Frames(1);
  ASSERT_EQ(toybox::AdOverlay::instance(t.world), nullptr);
  zone = t.world.FindObjectOfType<toybox::Fruit_Collision1>();
  cutter = t.world.FindObjectOfType<FruitsCollision>();
  for (int i = 0; i < 3; ++i) Miss();
  EXPECT_TRUE(zone->oneTime);
  EXPECT_EQ(t.world.time_scale(), 1.0f);
}

TEST_F(Fruit, NobodyCuttingTheThirdMissPausesTheGameForThreeRealSeconds) {
  t.LoadContent("FruitCollecting");
  t.Frames(1);
  cutter = t.world.FindObjectOfType<FruitsCollision>();
  cutter->getReadyToStart();
  double paused_at = -1, resumed_at = -1;
  for (int f = 0; f < 60 * 12 && resumed_at < 0; ++f) {
    const float before = t.world.time_scale();
    t.Frames(1);
    if (before == 1.0f && t.world.time_scale() == 0.0f) paused_at = t.world.clock().real_time;
    if (before == 0.0f && t.world.time_scale() == 1.0f) resumed_at = t.world.clock().real_time;
  }
  ASSERT_GT(paused_at, 0);
  EXPECT_EQ(TimeScaleLines(t.world), (std::vector<float>{0.0f, 1.0f}));
  EXPECT_NEAR(resumed_at - paused_at, 3.0, 1.0 / 60 + 1e-6);
  EXPECT_FALSE(t.world.Find("AdCanvas"));
}

// While time stands still (the pause overlay is up) a finger still on the cutter touches
// frozen fruit and bombs: nothing is cut, nothing drains, no sound, no sparks.
TEST_F(Fruit, ContactsWhileTimeStandsStillDoNothing) {
  Load(true);
  t.world.trace().KeepLines(true);
  t.world.SetTimeScale(0.0f);
  Touch("ToyFruit");
  Touch("ToyBomb");
  EXPECT_EQ(BarFill(t.world), 0.0f);
  EXPECT_TRUE(ShownSlots(t.world).empty());
  EXPECT_EQ(cutter->counter, -1);
  EXPECT_TRUE(LinesOf(t.world, "sound").empty());
  EXPECT_FALSE(t.world.Find("CutSparks")->GetComponent<tb::ParticleSystem>()->is_playing());
  // Time running again, the next contact cuts as before.
  t.world.SetTimeScale(1.0f);
  Touch("ToyFruit");
  EXPECT_NEAR(BarFill(t.world), 0.02f, 1e-7f);
}

// A start button starts one run per press: a second tap while it shrinks away is not
// answered, so objects keep coming at one every 0.73 s (two chains would double that).
TEST(ToyStart, ADoubleTapOnTheStartButtonStartsOneRun) {
  for (const char* scene : {"FruitCollecting", "BulbScene"}) {
    SCOPED_TRACE(scene);
    TestWorld t;
    t.LoadContent(scene);
    t.Frames(1);
    tb::GameObject* start = t.world.Find("StartButton");
    ASSERT_NE(start, nullptr);
    const glm::vec2 at = ScreenCentre(*start);
    TapAt(t, at);
    TapAt(t, at);  // within the 0.2 s shrink
    std::set<std::uint64_t> seen;
    for (int f = 0; f < 60 * 3; ++f) {
      t.Frames(1);
      for (tb::GameObject* o : Spawned(t.world)) {
        seen.insert((std::uint64_t{o->id().generation} << 32) | o->id().index);
      }
    }
    // 3 s from the first tap: spawns at 0.23 + 0.73 k s, k = 0..3.
    EXPECT_EQ(seen.size(), 4u);
    EXPECT_FALSE(start->GetComponent<tb::Button>()->IsInteractable());
  }
}

TEST_F(Fruit, MusicVolumeAndTheRestartAndHomeCommands) {
  AddAdService(t.world);
  t.LoadContent("FruitCollecting");
  t.Frames(2);
  EXPECT_FLOAT_EQ(MusicVolume(t.world), 0.2f);
  auto* collecting = toybox::FruitCollecting::Instance(t.world);
  ASSERT_NE(collecting, nullptr);
  collecting->restart();
  EXPECT_EQ(t.prefs.GetString("sceneName", ""), "FruitCollecting");
  t.Frames(1);
  EXPECT_EQ(t.world.active_scene_name(), "FakeLoading");
  t.world.LoadScene("FruitCollecting");
  t.Frames(2);
  toybox::FruitCollecting::Instance(t.world)->HomeButton();
  EXPECT_EQ(t.prefs.GetInt("showAds", 0), 5);
  EXPECT_EQ(t.prefs.GetString("sceneName", ""), "ModeSelection");
}

}  // namespace
