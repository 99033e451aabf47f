#include "services/ads/main_thread_executor.h"

#include <memory>
#include <utility>

#include "engine/world.h"

namespace tb::ads {
namespace {

// Runs at the trigger phase, the first system phase of a frame: nothing of the game runs
// before it except input dispatch.
class FrameMark final : public FrameSystem {
 public:
  explicit FrameMark(MainThreadExecutor& e) : executor_(e) {}
  void Run(World& world) override { executor_.BeginFrame(world.frame()); }
  bool RunsWhilePaused() const override { return true; }

 private:
  MainThreadExecutor& executor_;
};

class ExecutorRun final : public FrameSystem {
 public:
  explicit ExecutorRun(MainThreadExecutor& e) : executor_(e) {}
  void Run(World& world) override { executor_.RunDue(world.frame()); }
  // The ad layer hears about the ad that covers the screen (opened, closed, rewards) while
  // the game stands still.
  bool RunsWhilePaused() const override { return true; }

 private:
  MainThreadExecutor& executor_;
};

}  // namespace

void MainThreadExecutor::Install(World& world) {
  current_.store(world.frame());
  world.AddSystem(Phase::Triggers, std::make_unique<FrameMark>(*this));
  world.AddSystem(Phase::Executor, std::make_unique<ExecutorRun>(*this));
}

void MainThreadExecutor::Post(Step step) {
  const std::uint64_t now = current_.load();
  std::lock_guard lock(mutex_);
  queue_.push_back({now, std::move(step)});
}

void MainThreadExecutor::RunDue(std::uint64_t frame) {
  std::vector<Step> due;
  {
    std::lock_guard lock(mutex_);
    std::size_t kept = 0;
    for (std::size_t i = 0; i < queue_.size(); ++i) {
      Entry& e = queue_[i];
      if (e.posted_in < frame) {
        due.push_back(std::move(e.step));
      } else {
        // Never onto itself: a std::function moved onto itself may be left empty (libc++
        // does), and the step would be lost.
        if (kept != i) queue_[kept] = std::move(e);
        ++kept;
      }
    }
    queue_.resize(kept);
  }
  for (auto& step : due) step();
}

std::size_t MainThreadExecutor::pending() const {
  std::lock_guard lock(mutex_);
  return queue_.size();
}

}  // namespace tb::ads
