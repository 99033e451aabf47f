// Runs timed sequences and delayed calls on the world's clock. Internal to the engine:
// components use Component::StartSequence and Component::Invoke.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/clock.h"
#include "engine/handle.h"
#include "engine/sequence.h"

namespace tb {

class Scheduler {
 public:
  explicit Scheduler(const Clock& clock) : clock_(clock) {}
  ~Scheduler();
  Scheduler(const Scheduler&) = delete;
  Scheduler& operator=(const Scheduler&) = delete;

  const Clock& clock() const { return clock_; }

  // Takes the sequence and runs it up to its first wait.
  void Start(Sequence sequence, ComponentId owner, ObjectId object);
  void StopObject(ObjectId object);
  void StopComponent(ComponentId owner);
  std::size_t running() const { return sequences_.size(); }

  // Calls `call` once after `delay` seconds of game time (at the earliest, next frame).
  void Invoke(ComponentId owner, std::string name, double delay, std::function<void()> call);
  void CancelInvoke(ComponentId owner, const std::string& name);  // empty name: all
  bool IsInvoking(ComponentId owner, const std::string& name) const;
  void DropInvokes(ComponentId owner);

  // Resumes due sequences, then runs due delayed calls, in the order they were started.
  void RunDue();

 private:
  struct Entry {
    Sequence::Handle handle;
    ComponentId owner;
    ObjectId object;
    bool running = false;
    bool cancelled = false;
  };
  struct Call {
    ComponentId owner;
    std::string name;
    double due;
    std::uint64_t after_frame;
    std::function<void()> fn;
    bool dropped = false;
  };
  bool Due(const Sequence::promise_type& p) const;
  void Resume(Entry& e);
  void Sweep();

  const Clock& clock_;
  std::vector<std::unique_ptr<Entry>> sequences_;
  std::vector<std::unique_ptr<Call>> calls_;
  int depth_ = 0;  // > 0 while RunDue or Start is resuming; removal is deferred then
};

}  // namespace tb
