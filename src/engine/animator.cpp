/*
 * Plays timed clips as a state machine on one object. Each frame AnimationSystem::Run hands the
 * world's delta time to the live, enabled animators; Advance then takes at most one trigger
 * transition, moves time forward, firing events as their times pass, and poses the object once at
 * the end. Every change of state goes through Enter, which counts it in entries_. An event's
 * command may call Play in the middle of a step, so the code around each event compares that count
 * and drops the state it was working on when it has moved.
 */
#include "engine/animator.h"

#include <algorithm>

#include "engine/live_list.h"
#include "engine/particles.h"
#include "engine/registry.h"

namespace tb {

namespace {

// Linear between neighbouring keys and held flat outside them. `keys` must not be empty and must
// be in time order; Pose and ParseKeys see to that. Keys 1 at t 0 and 0.8 at t 0.25 give 0.9 at t
// 0.125 (k = 0.5).
glm::vec3 Sample(const std::vector<AnimatorController::Key>& keys, float t) {
  if (t <= keys.front().t) return keys.front().value;
  for (std::size_t i = 1; i < keys.size(); ++i) {
    if (t <= keys[i].t) {
      const auto& a = keys[i - 1];
      const auto& b = keys[i];
      const float span = b.t - a.t;
      const float k = span > 0.0f ? (t - a.t) / span : 1.0f;
      return a.value + (b.value - a.value) * k;
    }
  }
  return keys.back().value;
}

}  // namespace

void Animator::Enabled() {
  LiveList<Animator>::Of(world()).Add(id());
  // Only a first enabling enters state 0; enabling again goes on from the state and time it had.
  if (state_ < 0 && ctl() && !ctl()->states.empty()) Enter(0);
}

void Animator::Disabled() {
  LiveList<Animator>::Of(world()).Remove(id());
}

void Animator::SetTrigger(const std::string& trigger) {
  // A trigger is held once however often it is set, so it pays for one transition.
  if (std::find(triggers_.begin(), triggers_.end(), trigger) == triggers_.end())
    triggers_.push_back(trigger);
}

void Animator::ResetTrigger(const std::string& trigger) {
  std::erase(triggers_, trigger);
}

void Animator::Play(const std::string& state) {
  const int i = ctl() ? ctl()->StateIndex(state) : -1;
  if (i < 0) {
    world().log().Warning("ENGINE: animator on \"" + object().name() + "\" has no state \"" +
                          state + "\"");
    return;
  }
  Enter(i);
}

std::string Animator::current_state() const {
  if (!ctl() || state_ < 0) return {};
  return ctl()->states[static_cast<std::size_t>(state_)].name;
}

// Entering the current state again is no special case: it restarts at 0 and still raises entries_,
// which is how callers notice it.
void Animator::Enter(int state) {
  state_ = state;
  time_ = 0.0f;
  entered_ = true;
  ++entries_;
}

void Animator::CallEvent(const AnimatorController::Event& e) {
  // Copy: the command may add components.
  std::vector<ComponentId> ids;
  for (auto& c : object().components()) ids.push_back(c->id());
  for (ComponentId id : ids) {
    Component* c = world().GetComponent(id);
    if (!c || !c->type()) continue;
    if (!e.component.empty() && c->type()->name != e.component) continue;
    const CommandInfo* info = c->type()->FindCommand(e.command);
    if (!info) continue;
    std::vector<CommandArg> args;
    for (std::size_t i = 0; i < info->params.size() && i < e.args.size(); ++i) {
      if (auto a = ArgFromJson(e.args[i], info->params[i])) args.push_back(*a);
    }
    // Arguments that would not convert are missing from `args`, so the check sees them. The first
    // component that has the command settles the matter: if its check objects, no later one is
    // tried.
    if (!CheckArgs(*info, args).empty()) break;
    info->call(*c, args);
    return;
  }
  world().log().Warning("ENGINE: animation event \"" + e.command + "\" found no receiver on \"" +
                        object().name() + "\"");
}

void Animator::FireEvents(float from, float to, bool inclusive_from) {
  const unsigned entries = entries_;
  const auto& events = ctl()->states[static_cast<std::size_t>(state_)].events;
  for (std::size_t i = 0; i < events.size(); ++i) {
    const auto& e = events[i];
    // The window is (from, to], so an event on the border of two steps fires in the first only.
    // With inclusive_from and 0 to 0, just the time-0 events fire.
    const bool after = inclusive_from ? e.time >= from : e.time > from;
    if (!after || e.time > to) continue;
    // Copy: the controller outlives the call, but be safe against a state switch.
    const AnimatorController::Event copy = e;
    CallEvent(copy);
    if (entries_ != entries || !IsActiveAndEnabled() || state_ < 0) return;
  }
}

void Animator::Pose(float t) {
  const auto& s = ctl()->states[static_cast<std::size_t>(state_)];
  if (!s.position.empty()) transform().SetLocalPosition(Sample(s.position, t));
  if (!s.rotation.empty()) transform().SetLocalEulerAngles(Sample(s.rotation, t));
  if (!s.scale.empty()) transform().SetLocalScale(Sample(s.scale, t));
}

void Animator::Advance(float dt) {
  const AnimatorController* c = ctl();
  if (!c || c->states.empty()) return;
  if (state_ < 0) Enter(0);
  // One transition per frame, taken by the first set trigger that has one.
  for (std::size_t i = 0; i < triggers_.size(); ++i) {
    const std::string& current = c->states[static_cast<std::size_t>(state_)].name;
    auto it = std::find_if(c->transitions.begin(), c->transitions.end(), [&](const auto& t) {
      // The controller's order decides: a "*" transition listed first beats a later one from the
      // current state.
      return t.trigger == triggers_[i] && (t.from == "*" || t.from == current);
    });
    if (it == c->transitions.end()) continue;
    triggers_.erase(triggers_.begin() + static_cast<std::ptrdiff_t>(i));
    Enter(c->StateIndex(it->to));
    break;
  }
  // Each pass of the loop handles one state; an event or the end may switch it.
  float left = std::max(0.0f, dt * speed);
  // Bounds events that keep switching states and loops far shorter than a frame: a 0.001 s loop in
  // a 0.1 s step runs 64 rounds, and the rest is dropped.
  for (int guard = 0; guard < 64; ++guard) {
    const unsigned entries = entries_;
    const auto& s = c->states[static_cast<std::size_t>(state_)];
    if (entered_) {
      // Cleared before firing, because Play called by one of these events sets it again for its
      // own state.
      entered_ = false;
      FireEvents(0.0f, 0.0f, true);
      if (entries_ != entries) continue;
      if (!IsActiveAndEnabled()) return;
    }
    const float t0 = time_;
    const float t1 = t0 + left;
    if (t1 < s.duration || (!s.loop && s.next.empty())) {
      time_ = std::min(t1, s.duration);
      FireEvents(t0, time_, false);
      if (entries_ != entries) continue;
      break;
    }
    // The state's time is up within this step.
    FireEvents(t0, s.duration, false);
    if (entries_ != entries) continue;
    if (!IsActiveAndEnabled()) return;
    // A 1 s loop at 0.9 stepped by 0.25 fires (0.9, 1], then starts over with 0.15 left.
    left = t1 - s.duration;
    if (s.loop) {
      time_ = 0.0f;
      entered_ = true;  // a loop starts over, time-0 events included
      if (left <= 0.0f) break;
    } else {
      Enter(c->StateIndex(s.next));
      left = 0.0f;  // the next state starts this frame, at time 0
    }
  }
  if (state_ >= 0 && IsActiveAndEnabled()) Pose(time_);
}

void Animator::Register(ComponentRegistry& r) {
  r.Add<Animator>(kTypeName)
      .Field("controller", &Animator::controller)
      .Field("speed", &Animator::speed)
      .Command("SetTrigger", &Animator::SetTrigger)
      .Command("Play", &Animator::Play);
}

void AnimationSystem::Run(World& world) {
  const float dt = world.delta_time();
  for (Animator* a : LiveList<Animator>::Of(world).Resolve(world)) {
    // Asked again for each one, since an earlier animator's event may have switched this one off.
    if (a->IsActiveAndEnabled()) a->Advance(dt);
  }
  for (ParticleSystem* p : LiveList<ParticleSystem>::Of(world).Resolve(world)) {
    if (p->IsActiveAndEnabled()) p->Simulate(dt);
  }
}

void InstallAnimation(World& world) {
  if (world.GetSystem<AnimationSystem>()) return;
  world.AddSystem(Phase::Tweens, std::make_unique<AnimationSystem>());
}

}  // namespace tb
