// Hands steps from any thread to the engine's main thread: a step posted during frame N (or
// between frames N and N+1, from whatever thread) runs in frame N+1, at the frame's executor
// phase, in the order posted. Never sooner: a step posted by a callback in frame N does not
// run later in that same frame.
//
// Install() adds two small frame systems to a world: one at the start of each frame notes the
// frame that has begun, one at the executor phase runs the steps due. Post() is thread-safe;
// RunDue() runs on the main thread only.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

namespace tb {
class World;
}

namespace tb::ads {

class MainThreadExecutor {
 public:
  using Step = std::function<void()>;

  // Adds the frame systems to `world`; the executor must outlive the world's frames.
  void Install(World& world);

  // Queues `step` for the next frame. Thread-safe.
  void Post(Step step);
  // Runs the steps posted before frame `frame` began; steps they post wait for a later frame.
  void RunDue(std::uint64_t frame);
  // Notes that frame `frame` has begun (so later posts belong to the next one).
  void BeginFrame(std::uint64_t frame) { current_.store(frame); }

  std::size_t pending() const;

 private:
  struct Entry {
    std::uint64_t posted_in;  // the frame running (or last run) when posted
    Step step;
  };
  mutable std::mutex mutex_;
  std::vector<Entry> queue_;
  std::atomic<std::uint64_t> current_{0};
};

}  // namespace tb::ads
