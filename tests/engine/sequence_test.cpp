/*
 * Checks how coroutine sequences and delayed calls started by a component advance with the world's
 * frames and end with their owner. Timed notes the game time after each wait, so the number of
 * marks tells how far its sequence got. The tests step the world by frames or seconds, then read
 * the marks and the scheduler's count of running sequences.
 */
#include <vector>

#include <gtest/gtest.h>

#include "support/test_world.h"

namespace {

using tb::testing::TestWorld;

class Timed : public tb::Component {
 public:
  std::vector<double> marks;  // game time at each step of the sequence
  bool finished = false;

  // Uninterrupted from time 0, this marks 0, about 1, one frame later, and about 2 seconds after
  // that.
  tb::Sequence Run() {
    marks.push_back(world().clock().game_time);
    co_await tb::seconds(1.0);
    marks.push_back(world().clock().game_time);
    co_await tb::next_frame();
    marks.push_back(world().clock().game_time);
    co_await tb::seconds(2.0);
    marks.push_back(world().clock().game_time);
    finished = true;
  }
  tb::Sequence RealTime() {
    co_await tb::realtime(3.0);
    finished = true;
  }
  void Ping() { ++pings; }
  int pings = 0;
};

TEST(Sequence, RunsAtOnceToFirstWaitThenOnGameTime) {
  TestWorld t;
  auto* c = t.world.CreateObject("o").AddComponent<Timed>();
  c->StartSequence(c->Run());
  // The first mark is there before a frame has run, because StartSequence runs the body up to its
  // first wait.
  ASSERT_EQ(c->marks.size(), 1u);
  t.Seconds(0.5);
  EXPECT_EQ(c->marks.size(), 1u);
  t.Seconds(0.6);
  ASSERT_EQ(c->marks.size(), 3u);  // the next_frame step followed one frame later
  EXPECT_GE(c->marks[1], 1.0);
  // A wait ends on a frame, not at its exact due time, so some overshoot is allowed.
  EXPECT_LT(c->marks[1], 1.0 + 2 * TestWorld::kStep);
  t.Seconds(2.1);
  EXPECT_TRUE(c->finished);
  EXPECT_EQ(t.world.scheduler().running(), 0u);
}

TEST(Sequence, StopsWhenObjectIsDeactivatedAndDoesNotResumeOnReactivation) {
  TestWorld t;
  auto& o = t.world.CreateObject("o");
  auto* c = o.AddComponent<Timed>();
  c->StartSequence(c->Run());
  t.Seconds(0.5);
  o.SetActive(false);
  // Deactivation drops the sequence immediately; no frame is needed in between.
  EXPECT_EQ(t.world.scheduler().running(), 0u);
  o.SetActive(true);
  // Longer than all the waits in Run together, so a sequence that had resumed would have finished.
  t.Seconds(5);
  EXPECT_EQ(c->marks.size(), 1u);
  EXPECT_FALSE(c->finished);
}

TEST(Sequence, StopsWhenObjectIsDestroyed) {
  TestWorld t;
  auto& o = t.world.CreateObject("o");
  auto* c = o.AddComponent<Timed>();
  c->StartSequence(c->Run());
  t.world.Destroy(o);
  t.Frames(1);
  EXPECT_EQ(t.world.scheduler().running(), 0u);
}

TEST(Sequence, TimeScaleZeroFreezesGameTimeButNotRealTime) {
  TestWorld t;
  auto* game = t.world.CreateObject("g").AddComponent<Timed>();
  auto* real = t.world.CreateObject("r").AddComponent<Timed>();
  game->StartSequence(game->Run());
  real->StartSequence(real->RealTime());
  t.world.SetTimeScale(0.0f);
  // Outlasts the 3 second real-time wait, while the 1 second game-time wait makes no progress.
  t.Seconds(4);
  EXPECT_EQ(game->marks.size(), 1u);
  EXPECT_TRUE(real->finished);
  EXPECT_EQ(t.world.delta_time(), 0.0f);
  t.world.SetTimeScale(1.0f);
  t.Seconds(1.1);
  EXPECT_GE(game->marks.size(), 2u);
}

TEST(Sequence, DelayedCallRunsOnGameTimeAndIsDroppedWithItsComponent) {
  TestWorld t;
  auto& o = t.world.CreateObject("o");
  auto* c = o.AddComponent<Timed>();
  c->Invoke(&Timed::Ping, 0.5f);
  t.Seconds(0.4);
  EXPECT_EQ(c->pings, 0);
  // 0.4 + 0.2 = 0.6 seconds, past the 0.5 second delay.
  t.Seconds(0.2);
  EXPECT_EQ(c->pings, 1);
  // Left pending on purpose, so that the destruction below has a call to drop.
  c->Invoke(&Timed::Ping, 0.5f);
  EXPECT_TRUE(c->IsInvoking());
  t.world.Destroy(o);
  t.Seconds(1);  // must not touch the destroyed component (ASan would tell)
  EXPECT_EQ(t.world.scheduler().running(), 0u);
}

TEST(Sequence, WaitOfZeroLastsOneFrame) {
  TestWorld t;
  struct Zero : tb::Component {
    int steps = 0;
    tb::Sequence Run() {
      ++steps;
      // Even a zero wait suspends, so the second step is not reached inside StartSequence.
      co_await tb::seconds(0);
      ++steps;
    }
  };
  auto* z = t.world.CreateObject("o").AddComponent<Zero>();
  z->StartSequence(z->Run());
  EXPECT_EQ(z->steps, 1);
  t.Frames(1);
  EXPECT_EQ(z->steps, 2);
}

}  // namespace
