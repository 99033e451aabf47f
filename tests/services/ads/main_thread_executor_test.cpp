/*
 * Checks when and where steps handed to the executor run. Once installed in a world, it keeps
 * posted steps in a queue and runs them on the thread that steps the world, in posting order. A
 * step posted while a frame is under way, even by another step, waits for the following frame.
 */
#include "services/ads/main_thread_executor.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "engine/component.h"
#include "support/test_world.h"

namespace tb::ads {
namespace {

// Posts a step from its Update, noting the frame in which each step ran.
class Poster : public Component {
 public:
  // Both pointers must be set before the first frame, because Update uses them unchecked.
  MainThreadExecutor* executor = nullptr;
  std::vector<std::pair<std::uint64_t, std::uint64_t>>* ran = nullptr;  // (posted, ran)

 protected:
  void Update() override {
    const std::uint64_t posted = world().frame();
    World* w = &world();
    auto* out = ran;
    // The step captures the pointers and the frame number by value, not the component. Posting
    // stops after frame 2, so the last step runs in frame 3, within the four frames of the test.
    if (posted <= 2) executor->Post([w, out, posted] { out->push_back({posted, w->frame()}); });
  }
};

TEST(MainThreadExecutor, StepsPostedInAFrameRunInTheNext) {
  testing::TestWorld t;
  MainThreadExecutor executor;
  executor.Install(t.world);
  std::vector<std::pair<std::uint64_t, std::uint64_t>> ran;
  auto* p = t.world.CreateObject("P").AddComponent<Poster>();
  p->executor = &executor;
  p->ran = &ran;
  t.Frames(4);
  ASSERT_EQ(ran.size(), 2u);
  for (auto [posted, at] : ran) EXPECT_EQ(at, posted + 1);
}

TEST(MainThreadExecutor, StepsFromAnotherThreadRunInOrderOnTheNextFrame) {
  testing::TestWorld t;
  MainThreadExecutor executor;
  executor.Install(t.world);
  t.Frames(1);
  std::vector<int> order;
  const auto main = std::this_thread::get_id();
  bool on_main = true;
  std::thread other([&] {
    // The index is captured by value, since the loop is long over when the steps run.
    for (int i = 0; i < 100; ++i)
      executor.Post([&, i] {
        order.push_back(i);
        on_main = on_main && std::this_thread::get_id() == main;
      });
  });
  // Joining before the next frame makes sure that all 100 steps are queued, and that the checks
  // below do not race with the posting thread.
  other.join();
  EXPECT_TRUE(order.empty());
  EXPECT_EQ(executor.pending(), 100u);
  t.Frames(1);
  ASSERT_EQ(order.size(), 100u);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(order[i], i);
  EXPECT_TRUE(on_main);
}

TEST(MainThreadExecutor, AStepPostingAnotherLeavesItForTheFrameAfter) {
  testing::TestWorld t;
  MainThreadExecutor executor;
  executor.Install(t.world);
  std::vector<std::uint64_t> frames;
  executor.Post([&] {
    frames.push_back(t.world.frame());
    executor.Post([&] { frames.push_back(t.world.frame()); });
  });
  t.Frames(3);
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[1], frames[0] + 1);
}

}  // namespace
}  // namespace tb::ads
