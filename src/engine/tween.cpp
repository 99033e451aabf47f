/*
 * Animates transforms by blending from a captured start value toward a target. Each frame
 * TweenSystem::Run steps the Tween components, then the free tweens kept per world, and both go
 * through TweenRun::Advance, which turns elapsed time into a loop and a progress value that Apply
 * writes to the transform. A run captures its start once and keeps it for later restarts.
 * Completion is reported by Advance's return value, and the owner of the run then calls the
 * bindings or callbacks. Those calls may add tweens or destroy objects, so the loops around them
 * use indexes and recheck liveness. The last part validates and decodes tween settings from JSON.
 */
#include "engine/tween.h"

#include <algorithm>
#include <cmath>
#include <glm/geometric.hpp>
#include <numbers>

#include "engine/live_list.h"
#include "engine/registry.h"

namespace tb {

// ---------------------------------------------------------------- easing

float Evaluate(Ease ease, float t) {
  // Only the input is held to 0..1. The Back and Elastic curves return values outside that range
  // on purpose: InBack at t = 0.5 gives about -0.09, so a move first pulls back behind its start.
  t = std::clamp(t, 0.0f, 1.0f);
  constexpr float kPi = std::numbers::pi_v<float>;
  constexpr float c1 = 1.70158f, c2 = c1 * 1.525f, c3 = c1 + 1.0f;
  switch (ease) {
    case Ease::Linear:
      return t;
    case Ease::InQuad:
      return t * t;
    case Ease::OutQuad:
      return 1.0f - (1.0f - t) * (1.0f - t);
    case Ease::InOutQuad:
      return t < 0.5f ? 2.0f * t * t : 1.0f - std::pow(-2.0f * t + 2.0f, 2.0f) * 0.5f;
    case Ease::InCubic:
      return t * t * t;
    case Ease::OutCubic:
      return 1.0f - std::pow(1.0f - t, 3.0f);
    case Ease::InOutCubic:
      return t < 0.5f ? 4.0f * t * t * t : 1.0f - std::pow(-2.0f * t + 2.0f, 3.0f) * 0.5f;
    case Ease::InSine:
      return 1.0f - std::cos(t * kPi * 0.5f);
    case Ease::OutSine:
      return std::sin(t * kPi * 0.5f);
    case Ease::InOutSine:
      return -(std::cos(kPi * t) - 1.0f) * 0.5f;
    case Ease::InBack:
      return c3 * t * t * t - c1 * t * t;
    case Ease::OutBack:
      return 1.0f + c3 * std::pow(t - 1.0f, 3.0f) + c1 * std::pow(t - 1.0f, 2.0f);
    case Ease::InOutBack:
      return t < 0.5f ? (std::pow(2.0f * t, 2.0f) * ((c2 + 1.0f) * 2.0f * t - c2)) * 0.5f
                      : (std::pow(2.0f * t - 2.0f, 2.0f) * ((c2 + 1.0f) * (t * 2.0f - 2.0f) + c2) +
                         2.0f) *
                            0.5f;
    case Ease::OutElastic:
      // The formula does not land exactly on 1: at t = 1 it yields about 1.0005, so the end points
      // are returned directly and the tween finishes on its target.
      if (t == 0.0f || t == 1.0f) return t;
      return std::pow(2.0f, -10.0f * t) * std::sin((t * 10.0f - 0.75f) * (2.0f * kPi / 3.0f)) +
             1.0f;
    // Four parabolas that each reach 1 where they meet, at t = 1/2.75, 2/2.75 and 2.5/2.75.
    // Shifting t centres a parabola on its low point and the added constant is that low point's
    // height. For t = 0.5 the shifted t is about -0.045, giving 0.0156 + 0.75 = 0.766.
    case Ease::OutBounce: {
      constexpr float n1 = 7.5625f, d1 = 2.75f;
      if (t < 1.0f / d1) return n1 * t * t;
      if (t < 2.0f / d1) {
        t -= 1.5f / d1;
        return n1 * t * t + 0.75f;
      }
      if (t < 2.5f / d1) {
        t -= 2.25f / d1;
        return n1 * t * t + 0.9375f;
      }
      t -= 2.625f / d1;
      return n1 * t * t + 0.984375f;
    }
  }
  // Reached only when the value matches no enumerator; it then behaves as linear.
  return t;
}

namespace {

constexpr std::pair<const char*, Ease> kEaseNames[] = {
    {"linear", Ease::Linear},         {"inQuad", Ease::InQuad},
    {"outQuad", Ease::OutQuad},       {"inOutQuad", Ease::InOutQuad},
    {"inCubic", Ease::InCubic},       {"outCubic", Ease::OutCubic},
    {"inOutCubic", Ease::InOutCubic}, {"inSine", Ease::InSine},
    {"outSine", Ease::OutSine},       {"inOutSine", Ease::InOutSine},
    {"inBack", Ease::InBack},         {"outBack", Ease::OutBack},
    {"inOutBack", Ease::InOutBack},   {"outElastic", Ease::OutElastic},
    {"outBounce", Ease::OutBounce},
};

}  // namespace

// Exact, case-sensitive match. The table is searched in order, which also makes it the list of
// ease names that content can use.
std::optional<Ease> EaseFromName(std::string_view name) {
  for (const auto& [n, e] : kEaseNames) {
    if (name == n) return e;
  }
  return std::nullopt;
}

// ---------------------------------------------------------------- paths

namespace {

// At u = 0 the terms reduce to p1 and at u = 1 to p2, so the curve passes through its waypoints;
// p0 and p3 only shape the tangents.
glm::vec3 CatmullRom(const glm::vec3& p0, const glm::vec3& p1, const glm::vec3& p2,
                     const glm::vec3& p3, float u) {
  const float u2 = u * u, u3 = u2 * u;
  return 0.5f * ((2.0f * p1) + (-p0 + p2) * u + (2.0f * p0 - 5.0f * p1 + 4.0f * p2 - p3) * u2 +
                 (-p0 + 3.0f * p1 - 3.0f * p2 + p3) * u3);
}

// Needs i + 1 to be a valid index. The first and last segments lack an outer neighbour, so the end
// point itself is used in its place.
glm::vec3 SegmentPoint(const std::vector<glm::vec3>& p, PathType type, std::size_t i, float u) {
  if (type == PathType::Linear) return p[i] + (p[i + 1] - p[i]) * u;
  const glm::vec3& a = p[i == 0 ? 0 : i - 1];
  const glm::vec3& d = p[std::min(i + 2, p.size() - 1)];
  return CatmullRom(a, p[i], p[i + 1], d, u);
}

float SegmentLength(const std::vector<glm::vec3>& p, PathType type, std::size_t i) {
  if (type == PathType::Linear) return glm::distance(p[i], p[i + 1]);
  // A curve's length is approximated by the sum of eight straight chords, so it comes out equal to
  // or slightly below the true length.
  constexpr int kSamples = 8;
  float len = 0.0f;
  glm::vec3 prev = p[i];
  for (int s = 1; s <= kSamples; ++s) {
    const glm::vec3 q = SegmentPoint(p, type, i, static_cast<float>(s) / kSamples);
    len += glm::distance(prev, q);
    prev = q;
  }
  return len;
}

}  // namespace

// Segments get shares of t in proportion to their length. With linear points at 0, 1 and 4 on one
// axis the lengths are 1 and 3; t = 0.5 gives a target of 2, the first segment uses up 1, and the
// remaining 1 of 3 gives u = 1/3, which is position 2. On a curved segment u is the spline
// parameter, so speed inside it can vary. Lengths are measured again on every call.
glm::vec3 EvaluatePath(const std::vector<glm::vec3>& points, PathType type, float t) {
  if (points.empty()) return glm::vec3(0.0f);
  if (points.size() == 1) return points.front();
  t = std::clamp(t, 0.0f, 1.0f);
  const std::size_t n = points.size() - 1;
  std::vector<float> lengths(n);
  float total = 0.0f;
  for (std::size_t i = 0; i < n; ++i) total += lengths[i] = SegmentLength(points, type, i);
  // All segments have zero length, so there is nothing to divide the path by.
  if (total <= 0.0f) return points.front();
  float target = t * total;
  for (std::size_t i = 0; i < n; ++i) {
    // The last segment takes whatever is left, so rounding in the subtractions cannot run past the
    // end.
    if (target <= lengths[i] || i == n - 1) {
      const float u = lengths[i] > 0.0f ? std::min(target / lengths[i], 1.0f) : 1.0f;
      return SegmentPoint(points, type, i, u);
    }
    target -= lengths[i];
  }
  return points.back();
}

// ---------------------------------------------------------------- one run

namespace {

// A sine that fades linearly to zero, so it is 0 at p = 0 and, up to rounding, at p = 1. Here
// vibrato counts half-waves: with 10, p = 0.05 peaks at 0.95 and p = 0.15 swings to -0.85, or
// -0.425 with elasticity 0.5. Elasticity scales only the negative swings, and a vibrato below 1
// counts as 1.
float PunchCurve(float p, int vibrato, float elasticity) {
  constexpr float kPi = std::numbers::pi_v<float>;
  const float s = std::sin(kPi * static_cast<float>(std::max(vibrato, 1)) * p);
  const float decay = 1.0f - p;
  return s >= 0.0f ? s * decay : s * decay * std::clamp(elasticity, 0.0f, 1.0f);
}

// Rewrites each target angle so that it lies within 180 degrees of the start angle. From 350 to 10
// the difference is -340, which becomes +20, so the result is 370. The result may leave 0..360,
// which lets Apply blend it linearly. Axes are treated separately.
glm::vec3 ShortestEuler(glm::vec3 from, glm::vec3 to) {
  for (int i = 0; i < 3; ++i) {
    float d = std::fmod(to[i] - from[i], 360.0f);
    if (d > 180.0f) d -= 360.0f;
    if (d < -180.0f) d += 360.0f;
    to[i] = from[i] + d;
  }
  return to;
}

}  // namespace

// Captures the start value and everything derived from it. Callers guard it with has_start_,
// because taking it again in the middle of a run would make an already displaced value the new
// start.
void TweenRun::TakeStart(Transform& target, World& world) {
  const TweenSpec& s = spec_;
  const TweenProperty prop = s.kind == TweenKind::Scale    ? TweenProperty::Scale
                             : s.kind == TweenKind::Rotate ? TweenProperty::Rotation
                             : (s.kind == TweenKind::Move || s.kind == TweenKind::Path)
                                 ? TweenProperty::Position
                                 : s.property;
  switch (prop) {
    case TweenProperty::Position:
      start_ = s.local ? target.local_position() : target.position();
      break;
    case TweenProperty::Scale:
      start_ = target.local_scale();
      break;
    case TweenProperty::Rotation:
      // Punch and shake write rotation through local angles in Apply, so their start must be read
      // as local too, whatever s.local says.
      start_ = s.local || s.kind != TweenKind::Rotate ? target.local_euler_angles()
                                                      : target.euler_angles();
      break;
  }
  end_ = s.relative ? start_ + s.to : s.to;
  // Relative rotations are not shortened, so a relative 720 makes two full turns. An absolute one
  // takes the short way on each axis.
  if (s.kind == TweenKind::Rotate && !s.relative) end_ = ShortestEuler(start_, end_);
  if (s.kind == TweenKind::Path) {
    // The captured start comes first, so even a single path point gives a segment to travel along.
    waypoints_.assign(1, start_);
    for (const auto& p : s.path) waypoints_.push_back(s.relative ? start_ + p : p);
  }
  if (s.kind == TweenKind::Shake) {
    // The number of steps is vibrato times duration, with at least 2. Vibrato 10 over 0.3 seconds
    // gives 3 steps and 4 offsets. The first and last offsets stay zero, so the shake begins and
    // ends on the start value, and the ones between shrink by the fade. They are drawn once, so
    // loops and restarts replay the same shake.
    const int n =
        std::max(2, static_cast<int>(std::lround(static_cast<float>(s.vibrato) * s.duration)));
    shake_.assign(static_cast<std::size_t>(n + 1), glm::vec3(0.0f));
    for (int k = 1; k < n; ++k) {
      const float fade = 1.0f - static_cast<float>(k) / static_cast<float>(n);
      glm::vec3 o;
      for (int i = 0; i < 3; ++i) o[i] = s.to[i] * world.random().Range(-1.0f, 1.0f) * fade;
      shake_[static_cast<std::size_t>(k)] = o;
    }
  }
  has_start_ = true;
}

// Writes the value for progress p within one loop, computed from the stored start and not from the
// current value, so errors do not build up. Ease applies to move, scale, rotate and path; punch
// and shake use p directly.
void TweenRun::Apply(Transform& target, float p) {
  const TweenSpec& s = spec_;
  auto set_position = [&](glm::vec3 v) {
    if (s.local) {
      target.SetLocalPosition(v);
    } else {
      target.SetPosition(v);
    }
  };
  auto set_property = [&](TweenProperty prop, glm::vec3 v) {
    switch (prop) {
      case TweenProperty::Position:
        set_position(v);
        break;
      case TweenProperty::Scale:
        target.SetLocalScale(v);
        break;
      case TweenProperty::Rotation:
        target.SetLocalEulerAngles(v);
        break;
    }
  };
  const float e = Evaluate(s.ease, p);
  switch (s.kind) {
    case TweenKind::Move:
      set_position(start_ + (end_ - start_) * e);
      break;
    case TweenKind::Scale:
      target.SetLocalScale(start_ + (end_ - start_) * e);
      break;
    case TweenKind::Rotate:
      if (s.local) {
        target.SetLocalEulerAngles(start_ + (end_ - start_) * e);
      } else {
        target.SetEulerAngles(start_ + (end_ - start_) * e);
      }
      break;
    case TweenKind::Punch:
      set_property(s.property, start_ + s.to * PunchCurve(p, s.vibrato, s.elasticity));
      break;
    case TweenKind::Shake: {
      const float x = p * static_cast<float>(shake_.size() - 1);
      // Capping k at the second-to-last offset lets p = 1 read the final pair with u = 1 instead
      // of indexing past the end. With 11 offsets, p = 0.25 gives x = 2.5, halfway between offsets
      // 2 and 3.
      const std::size_t k = std::min(static_cast<std::size_t>(x), shake_.size() - 2);
      const float u = x - static_cast<float>(k);
      set_property(s.property, start_ + shake_[k] + (shake_[k + 1] - shake_[k]) * u);
      break;
    }
    case TweenKind::Path:
      // EvaluatePath clamps its input, so an ease that overshoots stops at the ends of the path,
      // whereas a move goes beyond them.
      set_position(EvaluatePath(waypoints_, s.pathType, e));
      break;
  }
}

// Puts the target back on its start value at once, even when a delay still has to pass.
void TweenRun::Restart(Transform& target, World& world) {
  if (!has_start_) TakeStart(target, world);
  started_ = playing_ = true;
  complete_ = false;
  elapsed_ = 0.0f;
  Apply(target, 0.0f);
}

// Unlike Restart, this writes nothing to the transform until Advance gets past the delay. A paused
// run keeps elapsed_ and continues from there.
void TweenRun::Play(Transform& target, World& world) {
  if (complete_) return;
  if (!started_) {
    if (!has_start_) TakeStart(target, world);
    started_ = true;
    elapsed_ = 0.0f;
  }
  playing_ = true;
}

// Clearing complete_ is what lets Play run a finished tween again. A run that never took a start
// value leaves the transform alone.
void TweenRun::Rewind(Transform& target) {
  if (has_start_) Apply(target, 0.0f);
  started_ = playing_ = complete_ = false;
  elapsed_ = 0.0f;
}

// Sets the final pose and flags only; calling the completion bindings or callbacks is left to the
// caller. A yoyo with an even loop count ends where it began, so 2 loops finish at progress 0 and
// 3 at progress 1. An endless tween is treated as a single loop and ends at its target.
void TweenRun::Complete(Transform& target, World& world) {
  if (!has_start_) TakeStart(target, world);
  const int loops = spec_.loops < 0 ? 1 : std::max(1, spec_.loops);
  const bool back = spec_.loopType == LoopType::Yoyo && loops % 2 == 0;
  Apply(target, back ? 0.0f : 1.0f);
  started_ = complete_ = true;
  playing_ = false;
}

// Answers true once per run, since Complete clears playing_. The delay is waited out once, before
// the first loop and not between loops. With duration 2 and 2.5 seconds past the delay, index is 1
// and p is 0.25, or 0.75 for a yoyo, whose odd loops run backwards.
bool TweenRun::Advance(Transform& target, World& world, float dt) {
  if (!playing_) return false;
  elapsed_ += std::max(dt, 0.0f);
  const float t = elapsed_ - spec_.delay;
  if (t < 0.0f) return false;
  const float dur = std::max(spec_.duration, 0.0f);
  const bool forever = spec_.loops < 0;
  const int loops = std::max(1, spec_.loops);
  // Handled apart to avoid dividing by zero. An endless tween with no duration neither moves nor
  // completes.
  if (dur <= 0.0f) {
    if (forever) return false;
    Complete(target, world);
    return true;
  }
  const auto index = static_cast<long long>(std::floor(t / dur));
  // Going through Complete lands on the exact end value, however far the last step overshot it.
  if (!forever && index >= loops) {
    Complete(target, world);
    return true;
  }
  float p = (t - static_cast<float>(index) * dur) / dur;
  if (spec_.loopType == LoopType::Yoyo && (index % 2) == 1) p = 1.0f - p;
  Apply(target, p);
  return false;
}

// ---------------------------------------------------------------- component

std::vector<TweenRun>& Tween::Runs() const {
  // Run states are built lazily, from const methods too, which is why entries_ and built_ are
  // mutable. Each run copies its spec, so editing `tweens` afterwards does not affect it.
  if (!built_) {
    built_ = true;
    entries_.clear();
    for (const auto& s : tweens) entries_.emplace_back(s);
  }
  return entries_;
}

const std::vector<TweenRun>& Tween::entries() const {
  return Runs();
}

TweenRun& Tween::Add(TweenSpec spec) {
  // Must come before the push_back: otherwise the first build would already pick up the new spec
  // from `tweens` and the entry would exist twice. The returned reference can dangle after a later
  // Add, because the vector may reallocate. The entry is not started here; autoPlay takes effect
  // only if the component has yet to be enabled for the first time.
  Runs();
  tweens.push_back(spec);
  entries_.emplace_back(std::move(spec));
  return entries_.back();
}

template <class F>
void Tween::ForId(const std::string& id, F&& f) {
  auto& runs = Runs();
  for (std::size_t i = 0; i < runs.size(); ++i) {
    if (runs[i].spec().id == id) f(runs[i]);
  }
}

void Tween::Restart(const std::string& id) {
  ForId(id, [&](TweenRun& r) { r.Restart(transform(), world()); });
}
void Tween::Play(const std::string& id) {
  ForId(id, [&](TweenRun& r) { r.Play(transform(), world()); });
}
void Tween::Pause(const std::string& id) {
  ForId(id, [](TweenRun& r) { r.Pause(); });
}
void Tween::Rewind(const std::string& id) {
  ForId(id, [&](TweenRun& r) { r.Rewind(transform()); });
}
// Entries that are already complete are skipped, so their completion does not run twice. The size
// and entries_ are read afresh on each pass because Finished can run code that adds entries, and
// the loop ends once the component is gone or inactive.
void Tween::Complete(const std::string& id) {
  Ref<Tween> self(this);
  for (std::size_t i = 0; i < Runs().size(); ++i) {
    if (entries_[i].spec().id != id || entries_[i].complete()) continue;
    entries_[i].Complete(transform(), world());
    if (!Finished(i) || !self) return;
  }
}

// Bindings run first, then the callbacks for the same id. The callback list is copied after the
// bindings, so a callback registered by a binding still runs now, while one registered by another
// callback waits for the next completion. The world is fetched beforehand because this component
// may not survive the bindings.
bool Tween::Finished(std::size_t index) {
  Ref<Tween> self(this);
  // Copies: a binding or callback may change this component or destroy its object.
  const std::string id = entries_[index].spec().id;
  const std::vector<CommandBinding> bindings = entries_[index].spec().onComplete;
  World& w = world();
  for (const auto& b : bindings) tb::Invoke(w, b);
  if (!self) return false;
  const auto callbacks = callbacks_;
  for (const auto& [cid, cb] : callbacks) {
    if (cid == id && cb) cb();
  }
  return self && IsActiveAndEnabled();
}
void Tween::RestartAll() {
  for (auto& r : Runs()) r.Restart(transform(), world());
}
void Tween::PlayAll() {
  for (auto& r : Runs()) r.Play(transform(), world());
}
void Tween::PauseAll() {
  for (auto& r : Runs()) r.Pause();
}

bool Tween::IsPlaying(const std::string& id) const {
  for (const auto& r : Runs()) {
    if (r.spec().id == id && r.playing()) return true;
  }
  return false;
}

// True only when at least one entry has the id and every such entry is complete; an unknown id
// answers false.
bool Tween::IsComplete(const std::string& id) const {
  bool any = false;
  for (const auto& r : Runs()) {
    if (r.spec().id != id) continue;
    if (!r.complete()) return false;
    any = true;
  }
  return any;
}

bool Tween::Has(const std::string& id) const {
  for (const auto& r : Runs()) {
    if (r.spec().id == id) return true;
  }
  return false;
}

void Tween::OnComplete(const std::string& id, std::function<void()> callback) {
  callbacks_.emplace_back(id, std::move(callback));
}

void Tween::Advance(float scaled_dt, float real_dt) {
  Ref<Tween> self(this);
  for (std::size_t i = 0; i < Runs().size(); ++i) {
    TweenRun& r = entries_[i];
    const float dt = r.spec().ignoreTimeScale ? real_dt : scaled_dt;
    if (!r.Advance(transform(), world(), dt)) continue;
    // r must not be used after Finished, which may have grown entries_ and moved the runs. Entries
    // added by a callback are reached later in this same loop.
    if (!Finished(i) || !self) return;
  }
}

void Tween::Enabled() {
  LiveList<Tween>::Of(world()).Add(id());
  // Auto-play happens on the first enable only. Later enables just rejoin the live list, and
  // entries that were playing continue from their kept elapsed time.
  if (auto_played_) return;
  auto_played_ = true;
  for (auto& r : Runs()) {
    if (r.spec().autoPlay) r.Play(transform(), world());
  }
}

void Tween::Disabled() {
  LiveList<Tween>::Of(world()).Remove(id());
}

void Tween::Register(ComponentRegistry& r) {
  r.Add<Tween>(kTypeName)
      .Field("tweens", &Tween::tweens)
      .Command("Restart", &Tween::Restart)
      .Command("Play", &Tween::Play)
      .Command("Pause", &Tween::Pause)
      .Command("RestartAll", &Tween::RestartAll)
      .Command("PlayAll", &Tween::PlayAll)
      .Command("PauseAll", &Tween::PauseAll);
}

// ---------------------------------------------------------------- free tweens

namespace {

// Per-world storage. Stopping a tween only marks it dead; removal waits for the end of
// TweenSystem::Run, so indexes stay valid while callbacks run. Handles count up from 1, which
// keeps 0 free to mean none.
struct FreeTweens {
  struct Item {
    TweenHandle handle;
    ObjectRef target;
    TweenRun run;
    std::function<void()> on_complete;
    bool dead = false;
  };
  std::vector<Item> items;
  TweenHandle next = 1;
};

TweenHandle StartFree(Transform& transform, TweenSpec spec, TweenOptions options) {
  GameObject& o = transform.object();
  World& world = o.world();
  auto& free = world.Statics<FreeTweens>();
  spec.ease = options.ease;
  spec.delay = options.delay;
  spec.loops = options.loops;
  spec.loopType = options.loopType;
  spec.ignoreTimeScale = options.ignoreTimeScale;
  // A new move, scale or rotation of a transform replaces a running one of the same kind.
  if (spec.kind == TweenKind::Move || spec.kind == TweenKind::Path ||
      spec.kind == TweenKind::Scale || spec.kind == TweenKind::Rotate) {
    // Move and path both write the position, so each replaces the other. Punches and shakes
    // neither replace nor get replaced, so several can run on one object. A replaced tween stops
    // where it is and its callback does not run.
    const bool moves = spec.kind == TweenKind::Move || spec.kind == TweenKind::Path;
    for (auto& it : free.items) {
      if (it.dead || !(it.target == ObjectRef(&o))) continue;
      const TweenKind k = it.run.spec().kind;
      const bool same = moves ? (k == TweenKind::Move || k == TweenKind::Path) : k == spec.kind;
      if (same) it.dead = true;
    }
  }
  FreeTweens::Item item{free.next++, ObjectRef(&o), TweenRun(std::move(spec)),
                        std::move(options.onComplete)};
  // Captures the start values now, so a tween that replaces another sets out from wherever the old
  // one left the transform.
  item.run.Restart(transform, world);
  free.items.push_back(std::move(item));
  return free.items.back().handle;
}

}  // namespace

TweenHandle MoveTo(Transform& transform, glm::vec3 target, float seconds, bool local,
                   TweenOptions options) {
  TweenSpec s;
  s.kind = TweenKind::Move;
  s.to = target;
  s.duration = seconds;
  s.local = local;
  return StartFree(transform, std::move(s), std::move(options));
}

TweenHandle ScaleTo(Transform& transform, glm::vec3 target, float seconds, TweenOptions options) {
  TweenSpec s;
  s.kind = TweenKind::Scale;
  s.to = target;
  s.duration = seconds;
  return StartFree(transform, std::move(s), std::move(options));
}

// The spec keeps its default of local, so the angles are local Euler degrees, reached by the short
// way round.
TweenHandle RotateTo(Transform& transform, glm::vec3 euler_degrees, float seconds,
                     TweenOptions options) {
  TweenSpec s;
  s.kind = TweenKind::Rotate;
  s.to = euler_degrees;
  s.duration = seconds;
  return StartFree(transform, std::move(s), std::move(options));
}

TweenHandle MovePath(Transform& transform, std::vector<glm::vec3> points, float seconds, bool local,
                     PathType type, TweenOptions options) {
  TweenSpec s;
  s.kind = TweenKind::Path;
  s.path = std::move(points);
  s.pathType = type;
  s.duration = seconds;
  s.local = local;
  return StartFree(transform, std::move(s), std::move(options));
}

TweenHandle Punch(Transform& transform, TweenProperty property, glm::vec3 punch, float seconds,
                  int vibrato, float elasticity, TweenOptions options) {
  TweenSpec s;
  s.kind = TweenKind::Punch;
  s.property = property;
  s.to = punch;
  s.duration = seconds;
  s.vibrato = vibrato;
  s.elasticity = elasticity;
  return StartFree(transform, std::move(s), std::move(options));
}

TweenHandle Shake(Transform& transform, TweenProperty property, glm::vec3 strength, float seconds,
                  int vibrato, TweenOptions options) {
  TweenSpec s;
  s.kind = TweenKind::Shake;
  s.property = property;
  s.to = strength;
  s.duration = seconds;
  s.vibrato = vibrato;
  return StartFree(transform, std::move(s), std::move(options));
}

void Kill(World& world, TweenHandle handle) {
  for (auto& it : world.Statics<FreeTweens>().items) {
    if (it.handle == handle) it.dead = true;
  }
}

void KillTweensOf(Transform& transform) {
  GameObject& o = transform.object();
  for (auto& it : o.world().Statics<FreeTweens>().items) {
    if (it.target == ObjectRef(&o)) it.dead = true;
  }
}

// Also false for a tween whose object is gone but whose item has not been cleared yet, and inside
// the tween's own completion callback, since the item is marked dead before that call.
bool IsTweening(World& world, TweenHandle handle) {
  for (const auto& it : world.Statics<FreeTweens>().items) {
    if (it.handle == handle) return !it.dead && it.target.get() != nullptr;
  }
  return false;
}

// ---------------------------------------------------------------- system

void TweenSystem::Run(World& world) {
  const float scaled = world.delta_time();
  const float real = world.clock().unscaled_delta;
  for (Tween* t : LiveList<Tween>::Of(world).Resolve(world)) {
    if (t->IsActiveAndEnabled()) t->Advance(scaled, real);
  }
  auto& free = world.Statics<FreeTweens>();
  // Index loop: a completion may start new free tweens.
  for (std::size_t i = 0; i < free.items.size(); ++i) {
    if (free.items[i].dead) continue;
    GameObject* o = free.items[i].target.get();
    if (!o) {
      free.items[i].dead = true;
      continue;
    }
    auto& run = free.items[i].run;
    if (!run.Advance(o->transform(), world, run.spec().ignoreTimeScale ? real : scaled)) continue;
    // Marking the item dead and moving the callback out come before the call, because the callback
    // may start a tween and reallocate items, leaving `run` and any item reference dangling. A
    // tween started this way is reached by the same loop and gets this frame's step as well.
    free.items[i].dead = true;
    auto done = std::move(free.items[i].on_complete);
    if (done) done();
  }
  std::erase_if(free.items, [](const FreeTweens::Item& it) { return it.dead; });
}

void InstallTweens(World& world) {
  // Makes repeated calls harmless; a second system would advance each tween twice per frame.
  if (world.GetSystem<TweenSystem>()) return;
  world.AddSystem(Phase::Tweens, std::make_unique<TweenSystem>());
}

// ---------------------------------------------------------------- content

namespace {

using nlohmann::json;

template <class E>
std::optional<E> Named(const json& v, std::initializer_list<std::pair<const char*, E>> names) {
  if (!v.is_string()) return std::nullopt;
  for (const auto& [n, e] : names) {
    if (v == n) return e;
  }
  return std::nullopt;
}

// Passing these lists by value copies no elements, and the arrays behind them live as long as the
// lists themselves.
const std::initializer_list<std::pair<const char*, TweenKind>> kKinds = {
    {"move", TweenKind::Move},   {"scale", TweenKind::Scale}, {"rotate", TweenKind::Rotate},
    {"punch", TweenKind::Punch}, {"shake", TweenKind::Shake}, {"path", TweenKind::Path}};
const std::initializer_list<std::pair<const char*, TweenProperty>> kProperties = {
    {"position", TweenProperty::Position},
    {"scale", TweenProperty::Scale},
    {"rotation", TweenProperty::Rotation}};
const std::initializer_list<std::pair<const char*, LoopType>> kLoopTypes = {
    {"restart", LoopType::Restart}, {"yoyo", LoopType::Yoyo}};
const std::initializer_list<std::pair<const char*, PathType>> kPathTypes = {
    {"linear", PathType::Linear}, {"catmullRom", PathType::CatmullRom}};

}  // namespace

// Reports the first problem found, prefixed with the tween's id when it is a string. Unknown keys
// are errors, so a misspelled setting does not silently fall back to its default.
std::optional<std::string> FieldCodec<TweenSpec>::Check(const json& j, const CheckContext& ctx) {
  if (!j.is_object()) return "expected a tween object";
  for (auto& [k, v] : j.items()) {
    std::optional<std::string> err;
    if (k == "id") {
      if (!v.is_string()) err = "\"id\" must be a string";
    } else if (k == "kind") {
      if (!Named(v, kKinds)) err = "\"kind\" must be move, scale, rotate, punch, shake or path";
    } else if (k == "property") {
      if (!Named(v, kProperties)) err = "\"property\" must be position, scale or rotation";
    } else if (k == "loopType") {
      if (!Named(v, kLoopTypes)) err = "\"loopType\" must be restart or yoyo";
    } else if (k == "pathType") {
      if (!Named(v, kPathTypes)) err = "\"pathType\" must be linear or catmullRom";
    } else if (k == "ease") {
      if (!v.is_string() || !EaseFromName(v.get<std::string>())) err = "unknown \"ease\"";
    } else if (k == "to") {
      err = FieldCodec<glm::vec3>::Check(v, ctx);
    } else if (k == "path") {
      err = FieldCodec<std::vector<glm::vec3>>::Check(v, ctx);
    } else if (k == "duration" || k == "delay" || k == "elasticity") {
      if (!v.is_number()) err = "\"" + k + "\" must be a number";
      // Zero is accepted for duration, which Advance completes as soon as the delay has passed.
      // Elasticity has no range check here because PunchCurve clamps it.
      if (!err && (k != "elasticity") && v.get<double>() < 0)
        err = "\"" + k + "\" must not be negative";
    } else if (k == "loops" || k == "vibrato") {
      if (!v.is_number_integer()) err = "\"" + k + "\" must be an integer";
      // A loops value of 0 passes and later counts as one loop.
      if (!err && k == "loops" && v.get<std::int64_t>() < -1) err = "\"loops\" must be -1 or more";
    } else if (k == "relative" || k == "autoPlay" || k == "local" || k == "ignoreTimeScale") {
      if (!v.is_boolean()) err = "\"" + k + "\" must be true or false";
    } else if (k == "onComplete") {
      err = FieldCodec<std::vector<CommandBinding>>::Check(v, ctx);
    } else {
      err = "unknown tween key \"" + k + "\"";
    }
    if (err) {
      const std::string id =
          j.contains("id") && j["id"].is_string() ? j["id"].get<std::string>() : "";
      return "tween \"" + id + "\": " + *err;
    }
  }
  // Placed after the loop because value() throws when "kind" is not a string, which the loop has
  // ruled out by now.
  if (j.value("kind", "move") == std::string("path") &&
      (!j.contains("path") || j["path"].empty())) {
    return "a path tween needs \"path\" points";
  }
  return std::nullopt;
}

// Expects JSON that Check has accepted: the name lookups are dereferenced without a test. Absent
// keys keep the defaults of TweenSpec.
FieldCodec<TweenSpec>::Stored FieldCodec<TweenSpec>::Decode(const json& j,
                                                            const DecodeContext& ctx) {
  Stored s;
  TweenSpec& out = s.spec;
  if (auto it = j.find("id"); it != j.end()) out.id = it->get<std::string>();
  if (auto it = j.find("kind"); it != j.end()) out.kind = *Named(*it, kKinds);
  if (auto it = j.find("property"); it != j.end()) out.property = *Named(*it, kProperties);
  if (auto it = j.find("loopType"); it != j.end()) out.loopType = *Named(*it, kLoopTypes);
  if (auto it = j.find("pathType"); it != j.end()) out.pathType = *Named(*it, kPathTypes);
  if (auto it = j.find("ease"); it != j.end()) out.ease = *EaseFromName(it->get<std::string>());
  if (auto it = j.find("to"); it != j.end()) out.to = FieldCodec<glm::vec3>::Decode(*it, ctx);
  if (auto it = j.find("path"); it != j.end())
    out.path = FieldCodec<std::vector<glm::vec3>>::Decode(*it, ctx);
  out.duration = j.value("duration", out.duration);
  out.delay = j.value("delay", out.delay);
  out.elasticity = j.value("elasticity", out.elasticity);
  out.loops = j.value("loops", out.loops);
  out.vibrato = j.value("vibrato", out.vibrato);
  out.relative = j.value("relative", out.relative);
  out.autoPlay = j.value("autoPlay", out.autoPlay);
  out.local = j.value("local", out.local);
  out.ignoreTimeScale = j.value("ignoreTimeScale", out.ignoreTimeScale);
  if (auto it = j.find("onComplete"); it != j.end()) {
    s.onComplete = FieldCodec<std::vector<CommandBinding>>::Decode(*it, ctx);
  }
  return s;
}

// A TweenRun holds its own copy of the spec, so this does not reach runs already built from it.
void FieldCodec<TweenSpec>::Remap(TweenSpec& t, const Remapper& r) {
  FieldCodec<std::vector<CommandBinding>>::Remap(t.onComplete, r);
}

}  // namespace tb
