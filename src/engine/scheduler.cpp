/*
 * Keeps coroutines and delayed calls on one clock. Start resumes a new sequence at once; each wait
 * records its end in the promise, and RunDue resumes those whose end has passed. Stops and cancels
 * only set flags, and Sweep frees the flagged entries later, so code running inside a resume can
 * stop itself or start others while the lists are being walked.
 */
#include "engine/scheduler.h"

#include <algorithm>

namespace tb {

void WaitAwaiter::await_suspend(Sequence::Handle h) const noexcept {
  auto& p = h.promise();
  const Clock& clock = p.scheduler->clock();
  p.wait = kind;
  // A wait begun in frame 10 is due in frame 11 at the earliest, even with an amount of 0.
  p.after_frame = clock.frame;
  switch (kind) {
    case WaitKind::GameTime:
      p.until = clock.game_time + amount;
      break;
    case WaitKind::RealTime:
      p.until = clock.real_time + amount;
      break;
    default:
      p.until = 0.0;
      break;
  }
}

Scheduler::~Scheduler() {
  for (auto& e : sequences_) {
    if (e->handle) e->handle.destroy();
  }
}

void Scheduler::Start(Sequence sequence, ComponentId owner, ObjectId object) {
  Sequence::Handle h = sequence.Release();
  if (!h) return;
  // Must precede the first resume: await_suspend reaches the clock through this pointer.
  h.promise().scheduler = this;
  // Entries live on the heap so that the reference Resume holds survives the vector growing when
  // the sequence starts another.
  sequences_.push_back(std::make_unique<Entry>(Entry{h, owner, object}));
  Entry* e = sequences_.back().get();
  ++depth_;
  Resume(*e);
  --depth_;
  if (depth_ == 0) Sweep();
}

void Scheduler::Resume(Entry& e) {
  e.running = true;
  e.handle.resume();
  e.running = false;
  // A finished coroutine stays suspended at its end, so its frame remains until Sweep destroys it.
  if (e.handle.done()) e.cancelled = true;
}

bool Scheduler::Due(const Sequence::promise_type& p) const {
  if (clock_.frame <= p.after_frame) return false;
  switch (p.wait) {
    case WaitKind::GameTime:
      return clock_.game_time >= p.until;
    case WaitKind::RealTime:
      return clock_.real_time >= p.until;
    default:
      return true;
  }
}

void Scheduler::StopObject(ObjectId object) {
  for (auto& e : sequences_) {
    if (e->object == object) e->cancelled = true;
  }
  if (depth_ == 0) Sweep();
}

void Scheduler::StopComponent(ComponentId owner) {
  for (auto& e : sequences_) {
    if (e->owner == owner) e->cancelled = true;
  }
  if (depth_ == 0) Sweep();
}

void Scheduler::Invoke(ComponentId owner, std::string name, double delay,
                       std::function<void()> call) {
  calls_.push_back(std::make_unique<Call>(
      Call{owner, std::move(name), clock_.game_time + delay, clock_.frame, std::move(call)}));
}

void Scheduler::CancelInvoke(ComponentId owner, const std::string& name) {
  for (auto& c : calls_) {
    if (c->owner == owner && (name.empty() || c->name == name)) c->dropped = true;
  }
}

bool Scheduler::IsInvoking(ComponentId owner, const std::string& name) const {
  return std::any_of(calls_.begin(), calls_.end(), [&](const auto& c) {
    return !c->dropped && c->owner == owner && (name.empty() || c->name == name);
  });
}

void Scheduler::DropInvokes(ComponentId owner) { CancelInvoke(owner, {}); }

void Scheduler::RunDue() {
  ++depth_;
  // Index loops: sequences and calls started from inside may append to the lists.
  for (std::size_t i = 0; i < sequences_.size(); ++i) {
    Entry& e = *sequences_[i];
    if (e.cancelled || e.running) continue;
    if (Due(e.handle.promise())) Resume(e);
  }
  for (std::size_t i = 0; i < calls_.size(); ++i) {
    Call& c = *calls_[i];
    if (c.dropped || clock_.frame <= c.after_frame || clock_.game_time < c.due) continue;
    // Dropped before it runs, so inside the call IsInvoking no longer counts it and the same name
    // can be invoked again.
    c.dropped = true;
    auto fn = std::move(c.fn);
    fn();
  }
  --depth_;
  Sweep();
}

void Scheduler::Sweep() {
  std::erase_if(sequences_, [](const std::unique_ptr<Entry>& e) {
    // Only a suspended coroutine may be destroyed; a running one stays listed for a later sweep.
    if (!e->cancelled || e->running) return false;
    e->handle.destroy();
    return true;
  });
  std::erase_if(calls_, [](const std::unique_ptr<Call>& c) { return c->dropped; });
}

}  // namespace tb
