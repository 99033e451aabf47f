// Where the ad layer's debug lines and analytics events go, from any thread.
//
// On the main thread a debug line goes to the world's debug log at once, and an event goes to
// the analytics service and to an "event" trace line at once. The primary network calls some
// of the layer's code from its own threads (load completions, the immediate part of ad
// handlers); from there the analytics service is called at once (it takes calls from any
// thread) while the debug line and the trace line, which belong to the main thread's world,
// are handed to the main-thread executor and written at the start of the next frame's
// executor phase, in order.
//
// The channel also holds the switch `Logs` (class-wide on AdmobAdsManager): true silences the
// switchable debug lines.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "engine/log.h"

namespace tb {
class World;
}
namespace tb::ads {
class MainThreadExecutor;
}
namespace tb::analytics {
class AnalyticsService;
}

namespace toybox {

class AdLogChannel {
 public:
  // The world's channel, made on first use (on the main thread), wired to the world's ad
  // services as they are then.
  static std::shared_ptr<AdLogChannel> For(tb::World& world);

  std::atomic<bool> Logs{false};

  // A debug line; `switchable` lines are dropped while Logs is true.
  void DebugLine(std::string text, tb::LogLevel level = tb::LogLevel::Info, bool switchable = true);
  // Sends `name` to the analytics service (unchanged) and writes its "event" trace line.
  void Event(std::string name);
  // Runs `step` now when called on the main thread, else hands it to the executor.
  void OnMainThread(std::function<void()> step);
  bool IsMainThread() const { return std::this_thread::get_id() == main_; }

 private:
  struct Holder;
  tb::World* world_ = nullptr;
  std::thread::id main_;
  tb::analytics::AnalyticsService* analytics_ = nullptr;
  tb::ads::MainThreadExecutor* executor_ = nullptr;
};

}  // namespace toybox
