// Timed sequences: C++20 coroutines owned by a component.
//
//   tb::Sequence Splash::Run() {
//     co_await tb::seconds(1.0f);   // game time; stands still at time scale 0
//     ...
//     co_await tb::realtime(3.0f);  // real time since start-up, never scaled
//     co_await tb::next_frame();
//   }
//   StartSequence(Run());
//
// Starting one runs it at once up to its first wait. A wait never ends in the frame it began,
// so `seconds(0)` is one frame. A sequence ends when its component's object is deactivated
// or destroyed (the coroutine frame is freed, its locals destroyed).
#pragma once

#include <cstdint>
#include <exception>
#include <utility>

#include "engine/compat.h"

namespace tb {

class Scheduler;

enum class WaitKind { None, GameTime, RealTime, Frame };

class Sequence {
 public:
  struct promise_type {
    Scheduler* scheduler = nullptr;
    WaitKind wait = WaitKind::None;
    double until = 0.0;             // time the wait ends (game or real)
    std::uint64_t after_frame = 0;  // the wait ends in a later frame than this

    Sequence get_return_object() {
      return Sequence(compat::coroutine_handle<promise_type>::from_promise(*this));
    }
    compat::suspend_always initial_suspend() noexcept { return {}; }
    compat::suspend_always final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception() { std::terminate(); }
  };
  using Handle = compat::coroutine_handle<promise_type>;

  Sequence() = default;
  explicit Sequence(Handle h) : handle_(h) {}
  Sequence(Sequence&& o) noexcept : handle_(std::exchange(o.handle_, {})) {}
  Sequence& operator=(Sequence&& o) noexcept {
    if (this != &o) {
      if (handle_) handle_.destroy();
      handle_ = std::exchange(o.handle_, {});
    }
    return *this;
  }
  Sequence(const Sequence&) = delete;
  Sequence& operator=(const Sequence&) = delete;
  ~Sequence() {
    if (handle_) handle_.destroy();
  }

  Handle Release() { return std::exchange(handle_, {}); }

 private:
  Handle handle_;
};

// What a sequence can wait on.
struct WaitAwaiter {
  WaitKind kind;
  double amount;
  bool await_ready() const noexcept { return false; }
  void await_suspend(Sequence::Handle h) const noexcept;
  void await_resume() const noexcept {}
};

inline WaitAwaiter seconds(double s) {
  return {WaitKind::GameTime, s};
}
inline WaitAwaiter realtime(double s) {
  return {WaitKind::RealTime, s};
}
inline WaitAwaiter next_frame() {
  return {WaitKind::Frame, 0.0};
}

}  // namespace tb
