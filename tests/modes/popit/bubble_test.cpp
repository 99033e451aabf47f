/*
 * Drives the bubble phase with simulated finger slides and reads the results from live components,
 * the trace and the clock. The bubble tests first call PlayToPopping, which solves the puzzle and
 * picks a colour so that the pop-it view is showing, and then slide over names taken from the live
 * bubble set. Sounds and activations are counted from the trace, which keeps growing through a
 * test, so some checks compare against an earlier reading. The last test needs no game content and
 * times the two effect components in a bare world.
 */
#include <gtest/gtest.h>

#include "modes/popit/particle_deactivate.h"
#include "modes/popit/particle_deactivate2.h"
#include "popit_world.h"

namespace toybox::testing {
namespace {

int CountObjects(tb::World& world, const std::string& name) {
  int n = 0;
  for (const tb::GameObject* o : world.objects()) n += o && o->name() == name;
  return n;
}

// Only "play_once" lines count; any other operation traced for the same source is left out.
int Pops(PopitWorld& w) {
  int n = 0;
  for (const auto& l : w.Lines("sound", "source", "PopSource")) n += l["op"] == "play_once";
  return n;
}

// Here n must not exceed the number of bubbles, because resize would pad the list with empty
// names.
std::vector<std::string> FirstBubbles(PopitWorld& w, std::size_t n) {
  std::vector<std::string> all = w.Bubbles();
  all.resize(n);
  return all;
}

TEST(Bubbles, AFingerSlidingAcrossFiveBubblesPopsFive) {
  PopitWorld w;
  w.PlayToPopping();
  // Placing the pieces and choosing the colour have already vibrated, so the pops are measured as
  // a difference from this reading.
  const int buzz = w.Vibrations();
  const std::vector<std::string> five = FirstBubbles(w, 5);
  w.Slide(five);
  EXPECT_EQ(FidgetManager::instance(w.t.world)->bubblePop, 5);
  EXPECT_EQ(Pops(w), 5);
  EXPECT_EQ(CountObjects(w.t.world, "Confetti"), 5);
  EXPECT_EQ(w.Vibrations(), buzz + 5);
  for (const std::string& name : five) {
    tb::GameObject& b = w.Object(name);
    EXPECT_FALSE(b.GetComponent<tb::MeshRenderer>()->enabled()) << name;
    EXPECT_TRUE(b.GetComponent<PopDown2>()->oneTime) << name;
  }
  // The copies sit in front of the board at the bubbles' x and y, and go after 1 s.
  for (const tb::GameObject* o : w.t.world.objects()) {
    if (o && o->name() == "Confetti") {
      EXPECT_FLOAT_EQ(o->transform().position().z, PopDown2::kConfettiZ);
      EXPECT_EQ(o->parent(), nullptr);
    }
  }
  w.t.Seconds(1.1);
  EXPECT_EQ(CountObjects(w.t.world, "Confetti"), 0);
}

TEST(Bubbles, TouchingAPoppedBubbleAgainDoesNothing) {
  PopitWorld w;
  w.PlayToPopping();
  std::vector<std::string> three = FirstBubbles(w, 3);
  w.Slide(three);
  // Back and forth over the same bubbles, then a fresh press on one.
  w.Slide({three[2], three[1], three[0], three[1]});
  w.Down(w.ScreenOf(three[0]));
  w.Up(w.ScreenOf(three[0]));
  EXPECT_EQ(FidgetManager::instance(w.t.world)->bubblePop, 3);
  EXPECT_EQ(Pops(w), 3);
  // Re-armed touch flags (as the finishing sequence leaves them) still pop nothing.
  FidgetManager::instance(w.t.world)->reActivate();
  EXPECT_FALSE(w.Object(three[0]).GetComponent<PopDown2>()->singleTouch);
  w.Slide(three);
  EXPECT_EQ(Pops(w), 3);
  // The flag is set again, so the touch did reach the bubble, yet the sound count stayed at 3:
  // singleTouch alone does not decide whether a bubble pops.
  EXPECT_TRUE(w.Object(three[0]).GetComponent<PopDown2>()->singleTouch);
}

TEST(Bubbles, TheFirstPopEndsTheTutorialOnce) {
  PopitWorld w;
  w.PlayToPopping();
  GameManager& game = w.game();
  EXPECT_TRUE(game.tutorialTask4->active_self());
  w.Slide(FirstBubbles(w, 4));
  EXPECT_FALSE(game.tutorialTask4->active_self());
  EXPECT_EQ(w.t.prefs.GetInt("Tutorial", 0), 2);
  // Four bubbles popped but the store was written once, so later pops must not repeat the tutorial
  // step.
  EXPECT_EQ(w.Lines("prefs", "key", "Tutorial").size(), 1u);
}

TEST(Bubbles, TheLastPopStartsTheFinishOnceAndTheLevelCompleteScreenFollows) {
  PopitWorld w;
  w.PlayToPopping();
  FidgetManager& set = *FidgetManager::instance(w.t.world);
  tb::Tween& anim = *set.anim;
  w.Slide(w.Bubbles());
  // Slide ends with a release that takes one frame of its own, so the last bubble popped one step
  // before the current time.
  const double last_pop = w.t.world.clock().game_time - tb::testing::TestWorld::kStep;
  // Waits for what is left up to an offset from the last pop, so frame rounding in one wait does
  // not add up over the next ones. Going from 0.45 to 0.55 waits about 0.1 s.
  auto wait_until = [&](double since_last_pop) {
    w.t.Seconds(last_pop + since_last_pop - w.t.world.clock().game_time);
  };
  EXPECT_EQ(set.bubblePop, 0);  // reset as the finish starts
  EXPECT_TRUE(w.game().completeParticles->active_self());
  // Sliding over the popped board again starts nothing more.
  w.Slide({w.Bubbles()[0], w.Bubbles()[1]});
  EXPECT_EQ(set.bubblePop, 0);
  wait_until(0.45);
  EXPECT_FALSE(anim.IsPlaying("22"));
  wait_until(0.55);
  EXPECT_TRUE(anim.IsPlaying("22"));
  wait_until(1.55);
  for (const auto& b : set.fidgetBubble) EXPECT_FALSE(b->GetComponent<PopDown2>()->singleTouch);
  wait_until(2.45);
  EXPECT_FALSE(w.game().levelComplete->active_self());
  wait_until(2.55);
  EXPECT_TRUE(w.game().levelComplete->active_self());
  EXPECT_FALSE(w.game().mainCanvas->active_self());
  EXPECT_FALSE(w.game().completeGameplay->active_self());
  EXPECT_TRUE(w.game().ParticlesLevelComplete->active_self());
  w.t.Seconds(3.0);
  EXPECT_EQ(w.Activations("LevelComplete"), 1);
  EXPECT_EQ(w.Activations("BoardBurst"), 1);
}

TEST(Bubbles, TheBoardPunchesOnEveryPop) {
  PopitWorld w;
  w.PlayToPopping();
  tb::Tween& anim = *FidgetManager::instance(w.t.world)->anim;
  EXPECT_FALSE(anim.IsPlaying("11"));
  // With a single name Slide makes no move, only a press and a release, so the press alone must
  // pop the bubble.
  w.Slide(FirstBubbles(w, 1));
  EXPECT_TRUE(anim.IsPlaying("11"));
}

TEST(EffectTimers, SwitchOffAfterOneAndAHalfSecondsEachTimeAndDestroyAfterOne) {
  tb::testing::TestWorld t;
  tb::GameObject& reusable = t.world.CreateObject("Burst");
  reusable.AddComponent<ParticleDeactivate2>();
  // The second round switches the object on again after the timer switched it off, which shows
  // that the delay restarts with each enabling. The checks fall at 1.4 s and 1.55 s, either side
  // of 1.5 s.
  for (int round = 0; round < 2; ++round) {
    reusable.SetActive(true);
    t.Seconds(1.4);
    EXPECT_TRUE(reusable.active_self()) << round;
    t.Seconds(0.15);
    EXPECT_FALSE(reusable.active_self()) << round;
  }
  tb::GameObject& once = t.world.CreateObject("Once");
  once.AddComponent<ParticleDeactivate>();
  // The reference tests false once the object is destroyed, whereas using `once` itself after that
  // would be invalid.
  tb::ObjectRef ref(&once);
  t.Seconds(0.95);
  EXPECT_TRUE(ref);
  t.Seconds(0.1);
  EXPECT_FALSE(ref);
}

}  // namespace
}  // namespace toybox::testing
