// Tweens: transforms moved, scaled, rotated, punched, shaken or sent along a path over time.
//
// A Tween component holds editor-set entries with string ids; Restart / Play / Pause by id act
// on every entry with that id (several entries may share one). Entries act on the
// component's own object and advance only while the component is enabled on an active
// object. Entries are never killed by completing: a completed entry can be restarted.
//
// Content (the component's "tweens" field, a list of):
//   {"id": "11", "kind": "punch", "property": "scale", "to": [0.2, 0.2, 0], "duration": 0.3,
//    "delay": 0, "ease": "outQuad", "loops": 1, "loopType": "restart", "relative": false,
//    "autoPlay": false, "local": true, "ignoreTimeScale": false, "vibrato": 10,
//    "elasticity": 1, "path": [[0, 1, 0], ...], "pathType": "catmullRom",
//    "onComplete": [{"object": "Logic", "component": "X", "command": "y", "args": []}]}
// kind: "move" (position to `to`), "scale" (local scale to `to`), "rotate" (Euler degrees to
// `to`), "punch" (`to` is the punch; the value swings around its start and settles back),
// "shake" (`to` is the strength per axis; random, from the world's generator), "path"
// (through `path` points, the start position first). "property" picks what punch and shake
// move: "position" (default), "scale" or "rotation". "relative": `to` / path points are
// offsets from the start value. "local": local (default) or world position. "loops": -1
// repeats forever; "loopType" "yoyo" runs every other loop backwards.
//
// Start values are taken when an entry first starts; Restart goes back to them, so a
// restarted punch or shake never drifts. Defaults: ease out-quad, duration 1, loops 1,
// autoPlay true (the entry starts when the component is first enabled).
//
// Free tweens (MoveTo, ScaleTo, Punch..., Shake...) are owned by the world, advance whether
// the object is active or not and end when their object is destroyed.
#pragma once

#include <cstdint>
#include <functional>
#include <glm/vec3.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/component.h"
#include "engine/field_codec.h"
#include "engine/world.h"

namespace tb {

class ComponentRegistry;
class Transform;

enum class Ease {
  Linear,
  InQuad,
  OutQuad,
  InOutQuad,
  InCubic,
  OutCubic,
  InOutCubic,
  InSine,
  OutSine,
  InOutSine,
  InBack,
  OutBack,
  InOutBack,
  OutElastic,
  OutBounce,
};
// Eased progress for t in [0, 1].
float Evaluate(Ease ease, float t);
// "outQuad" -> Ease::OutQuad; nullopt for unknown names.
std::optional<Ease> EaseFromName(std::string_view name);

enum class TweenKind { Move, Scale, Rotate, Punch, Shake, Path };
enum class TweenProperty { Position, Scale, Rotation };
enum class LoopType { Restart, Yoyo };
enum class PathType { Linear, CatmullRom };

// A point along a path of waypoints at `t` in [0, 1] (evenly by length).
glm::vec3 EvaluatePath(const std::vector<glm::vec3>& points, PathType type, float t);

// One tween's settings (editor-set) with its run state.
struct TweenSpec {
  std::string id;
  TweenKind kind = TweenKind::Move;
  TweenProperty property = TweenProperty::Position;
  glm::vec3 to{0.0f};
  std::vector<glm::vec3> path;
  PathType pathType = PathType::CatmullRom;
  float duration = 1.0f;
  float delay = 0.0f;
  Ease ease = Ease::OutQuad;
  int loops = 1;  // -1: forever
  LoopType loopType = LoopType::Restart;
  bool relative = false;
  bool autoPlay = true;
  bool local = true;
  bool ignoreTimeScale = false;  // advance on real frame time
  int vibrato = 10;              // punch and shake: oscillations over the duration
  float elasticity = 1.0f;       // punch: how far it swings back past the start (0 to 1)
  std::vector<CommandBinding> onComplete;
};

// The run state of a tween, shared by entries and free tweens.
class TweenRun {
 public:
  explicit TweenRun(TweenSpec spec) : spec_(std::move(spec)) {}

  const TweenSpec& spec() const { return spec_; }
  TweenSpec& spec() { return spec_; }
  bool started() const { return started_; }
  bool playing() const { return playing_; }
  bool complete() const { return complete_; }
  float elapsed() const { return elapsed_; }

  // Starts from the beginning, taking start values the first time.
  void Restart(Transform& target, World& world);
  // Starts if never started, resumes if paused; a complete tween stays complete.
  void Play(Transform& target, World& world);
  void Pause() { playing_ = false; }
  // Back to the start values, stopped.
  void Rewind(Transform& target);
  // To the end values at once (the completion runs).
  void Complete(Transform& target, World& world);
  // Advances by dt; answers true when it completed during this step.
  bool Advance(Transform& target, World& world, float dt);

 private:
  void TakeStart(Transform& target, World& world);
  void Apply(Transform& target, float loop_t);
  TweenSpec spec_;
  bool started_ = false, playing_ = false, complete_ = false, has_start_ = false;
  float elapsed_ = 0.0f;  // since (re)start, delay included
  glm::vec3 start_{0.0f};
  glm::vec3 end_{0.0f};
  std::vector<glm::vec3> waypoints_;  // path: start first
  std::vector<glm::vec3> shake_;      // shake: one offset per vibration
};

class Tween : public Component {
 public:
  static constexpr const char* kTypeName = "Tween";
  static void Register(ComponentRegistry& r);

  // The editor-set entries; their run state is made from them on first use.
  std::vector<TweenSpec> tweens;

  // Adds an entry (code-made tweens); answers it.
  TweenRun& Add(TweenSpec spec);

  // By id: every entry with that id. Without an id: every entry.
  void Restart(const std::string& id);
  void Play(const std::string& id);
  void Pause(const std::string& id);
  void Rewind(const std::string& id);
  void Complete(const std::string& id);
  void RestartAll();
  void PlayAll();
  void PauseAll();
  bool IsPlaying(const std::string& id) const;
  bool IsComplete(const std::string& id) const;
  bool Has(const std::string& id) const;
  // Called each time an entry with that id completes (after its content bindings).
  void OnComplete(const std::string& id, std::function<void()> callback);

  const std::vector<TweenRun>& entries() const;
  // Advances the entries (the tween system calls this).
  void Advance(float scaled_dt, float real_dt);

 protected:
  void Enabled() override;
  void Disabled() override;

 private:
  std::vector<TweenRun>& Runs() const;
  // Runs the completion of entry `index`; false when this component went away or stopped.
  bool Finished(std::size_t index);
  template <class F>
  void ForId(const std::string& id, F&& f);
  mutable std::vector<TweenRun> entries_;
  mutable bool built_ = false;
  std::vector<std::pair<std::string, std::function<void()>>> callbacks_;
  bool auto_played_ = false;
};

// A free tween's handle; 0 is none.
using TweenHandle = std::uint64_t;

struct TweenOptions {
  Ease ease = Ease::OutQuad;
  float delay = 0.0f;
  int loops = 1;
  LoopType loopType = LoopType::Restart;
  bool ignoreTimeScale = false;
  std::function<void()> onComplete;
};

// Moves the transform's position (local or world) to `target` over `seconds`.
TweenHandle MoveTo(Transform& transform, glm::vec3 target, float seconds, bool local,
                   TweenOptions options = {});
TweenHandle ScaleTo(Transform& transform, glm::vec3 target, float seconds,
                    TweenOptions options = {});
TweenHandle RotateTo(Transform& transform, glm::vec3 euler_degrees, float seconds,
                     TweenOptions options = {});
TweenHandle MovePath(Transform& transform, std::vector<glm::vec3> points, float seconds, bool local,
                     PathType type = PathType::CatmullRom, TweenOptions options = {});
TweenHandle Punch(Transform& transform, TweenProperty property, glm::vec3 punch, float seconds,
                  int vibrato = 10, float elasticity = 1.0f, TweenOptions options = {});
TweenHandle Shake(Transform& transform, TweenProperty property, glm::vec3 strength, float seconds,
                  int vibrato = 10, TweenOptions options = {});
// Stops a free tween where it is (its completion does not run).
void Kill(World& world, TweenHandle handle);
// Stops every free tween of the transform.
void KillTweensOf(Transform& transform);
bool IsTweening(World& world, TweenHandle handle);

// Advances Tween components and free tweens (Phase::Tweens).
class TweenSystem : public FrameSystem {
 public:
  void Run(World& world) override;
};

void InstallTweens(World& world);

template <>
struct FieldCodec<TweenSpec> {
  static constexpr bool kHasReferences = true;
  static std::string TypeName() { return "tween"; }
  static std::optional<std::string> Check(const nlohmann::json& j, const CheckContext& ctx);
  // The settings as read, and the completion calls decoded apart (their targets are places
  // in the file until a copy is built).
  struct Stored {
    TweenSpec spec;  // onComplete left empty
    FieldCodec<std::vector<CommandBinding>>::Stored onComplete;
  };
  static Stored Decode(const nlohmann::json& j, const DecodeContext& ctx);
  static void Set(const Stored& s, TweenSpec& out, ApplyContext& ctx) {
    out = s.spec;
    FieldCodec<std::vector<CommandBinding>>::Set(s.onComplete, out.onComplete, ctx);
  }
  static void Remap(TweenSpec& t, const Remapper& r);
};

}  // namespace tb
