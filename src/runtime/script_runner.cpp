/*
 * Feeds timed steps into a running world: taps, drags and pointer steps go through one
 * PointerRoute, keys go straight to the input, and commands act on components directly.
 * BeforeFrame drives it all and has to be called once ahead of each world step, with times that do
 * not go backwards. The cursor next_ splits the sorted step list into run and pending, while
 * gestures_ holds presses that need later frames to complete. A step that fails reports one line
 * through BeforeFrame, which prefixes it with the step's description.
 */
#include "runtime/script_runner.h"

#include <algorithm>
#include <glm/common.hpp>

#include "engine/command.h"
#include "engine/field_codec.h"
#include "engine/object.h"
#include "engine/registry.h"
#include "engine/system_services.h"
#include "engine/world.h"
#include "services/audience/audience_screen.h"

namespace toybox::runtime {
namespace {

// Slack on "at" so a step meant for a frame boundary is not run one frame late when the
// frame times add up to a hair less than it.
constexpr double kSlack = 1e-6;

}  // namespace

// The world and the system are kept by reference, so both must outlive the runner. The steps must
// arrive sorted by "at", because BeforeFrame stops looking at the first one that is not due.
ScriptRunner::ScriptRunner(Script script, tb::World& world, tb::HeadlessSystem& system,
                           ScreenshotHook screenshot, std::shared_ptr<Overlay> overlay)
    : script_(std::move(script)),
      world_(world),
      system_(system),
      screenshot_(std::move(screenshot)) {
  route_.SetOverlay(std::move(overlay));
}

// Only the pending part of the list, from next_ on, is searched, so a new step can't land among
// those already run. With `now` 20, a step at 1.5 becomes 21.5 and goes between pending steps at
// 21.5 and 22.
void ScriptRunner::Append(Script more, double now) {
  for (Step& step : more.steps) {
    step.at += now;
    // After every step due no later, so steps of one "at" keep their order.
    auto at = std::upper_bound(script_.steps.begin() + static_cast<std::ptrdiff_t>(next_),
                               script_.steps.end(), step.at,
                               [](double t, const Step& s) { return t < s.at; });
    script_.steps.insert(at, std::move(step));
  }
}

bool ScriptRunner::BeforeFrame(double frame_time, std::string* error) {
  for (auto it = gestures_.begin(); it != gestures_.end();) {
    // The start is the frame that ran the step, not its "at". A drag of 0.5 s begun at 10 is
    // halfway (f = 0.5) at 10.25; zero seconds would divide by zero, so it counts as complete.
    const double f = it->seconds > 0 ? (frame_time - it->start) / it->seconds : 1.0;
    if (it->tap) {
      route_.Up(world_, it->from);
    } else if (f < 1.0) {
      route_.Move(world_, glm::mix(it->from, it->to, static_cast<float>(f)));
      ++it;
      continue;
    } else {
      // Frames rarely land exactly on the end, so the last move puts the pointer on the target
      // before it is released.
      route_.Move(world_, it->to);
      route_.Up(world_, it->to);
    }
    it = gestures_.erase(it);
  }
  // Due steps come after the gesture loop, so a press made here is first carried on in the next
  // frame; the other order would release a tap in the frame that pressed it.
  while (next_ < script_.steps.size() && script_.steps[next_].at <= frame_time + kSlack) {
    // The cursor moves on before the step runs, so a failed step is not tried again.
    const Step& step = script_.steps[next_++];
    std::string why;
    // Run and its helpers write their reason without a null check, which holds because they get
    // this local string; only the caller's `error` may be null.
    if (!Run(step, frame_time, &why)) {
      if (error) *error = "script " + Describe(step) + ": " + why;
      return false;
    }
  }
  return true;
}

bool ScriptRunner::Run(const Step& step, double frame_time, std::string* error) {
  tb::Input& input = world_.input();
  if (auto* call = std::get_if<CallAction>(&step.action)) return Call(*call, error);
  if (auto* tap = std::get_if<TapAction>(&step.action)) {
    glm::vec2 p;
    if (!Resolve(tap->target, &p, error)) return false;
    route_.Down(world_, p);
    // The resolved point is stored, so the release lands where the press did even if the object
    // has moved meanwhile.
    gestures_.push_back({p, p, frame_time, 0, true});
    return true;
  }
  if (auto* pointer = std::get_if<PointerAction>(&step.action)) {
    glm::vec2 p;
    if (!Resolve(pointer->target, &p, error)) return false;
    switch (pointer->kind) {
      case PointerAction::Down:
        // Adds no gesture: the script must send its own "up", and finished() can be true with this
        // press still held.
        route_.Down(world_, p);
        break;
      case PointerAction::Move:
        route_.Move(world_, p);
        break;
      case PointerAction::Up:
        route_.Up(world_, p);
        break;
    }
    return true;
  }
  if (auto* drag = std::get_if<DragAction>(&step.action)) {
    glm::vec2 from, to;
    // Both ends are resolved before the press, so a missing target fails the step without leaving
    // a pointer down.
    if (!Resolve(drag->from, &from, error) || !Resolve(drag->to, &to, error)) return false;
    route_.Down(world_, from);
    gestures_.push_back({from, to, frame_time, drag->seconds, false});
    return true;
  }
  if (auto* key = std::get_if<KeyAction>(&step.action)) {
    input.PushKey(key->key);
    return true;
  }
  if (auto* shot = std::get_if<ScreenshotAction>(&step.action)) {
    return Screenshot(shot->path, error);
  }
  if (auto* offline = std::get_if<OfflineAction>(&step.action)) {
    system_.online = !offline->offline;
    return true;
  }
  return true;
}

// The first active object of that name with a screen rectangle wins; namesakes without one are
// passed over. Rectangles are x, y, width, height, so [100, 40, 60, 20] gives the centre (130,
// 50). On failure `point` is left unset.
bool ScriptRunner::Resolve(const Target& target, glm::vec2* point, std::string* error) const {
  if (target.object.empty()) {
    *point = target.point;
    return true;
  }
  for (const tb::GameObject* o : world_.objects()) {
    if (!o || !o->active_in_hierarchy() || o->name() != target.object) continue;
    for (const auto& c : o->components()) {
      if (auto r = c->ScreenRect()) {
        *point = {(*r)[0] + (*r)[2] * 0.5f, (*r)[1] + (*r)[3] * 0.5f};
        return true;
      }
    }
  }
  // The controls of the screen drawn over the game (the age screen, the parental gate).
  if (auto c = tb::audience::FindControl(world_, target.object)) {
    *point = {c->rect[0] + c->rect[2] * 0.5f, c->rect[1] + c->rect[3] * 0.5f};
    return true;
  }
  *error = "no active object \"" + target.object + "\" with a screen rectangle";
  return false;
}

// The type, the command, the argument count and each argument's conversion are checked before any
// object is looked for, so a bad call fails without touching the world.
bool ScriptRunner::Call(const CallAction& call, std::string* error) {
  const tb::ComponentRegistry* registry = world_.registry();
  const tb::ComponentType* type = registry ? registry->Find(call.component) : nullptr;
  if (!type) {
    *error = "no component type \"" + call.component + "\"";
    return false;
  }
  const tb::CommandInfo* command = type->FindCommand(call.command);
  if (!command) {
    *error = call.component + " has no command \"" + call.command + "\"";
    return false;
  }
  if (call.args.size() != command->params.size()) {
    *error = "command \"" + call.command + "\" takes " + std::to_string(command->params.size()) +
             " argument(s), got " + std::to_string(call.args.size());
    return false;
  }
  std::vector<tb::CommandArg> args;
  for (std::size_t i = 0; i < call.args.size(); ++i) {
    auto arg = tb::ArgFromJson(call.args[i], command->params[i]);
    if (!arg) {
      *error = "command \"" + call.command + "\" argument " + std::to_string(i) + ": expected " +
               tb::ToString(command->params[i]) + ", got " + call.args[i].dump();
      return false;
    }
    args.push_back(std::move(*arg));
  }
  for (tb::GameObject* o : world_.objects()) {
    if (!o || !o->active_in_hierarchy()) continue;
    if (!call.object.empty() && o->name() != call.object) continue;
    for (const auto& c : o->components()) {
      // Types are compared by address, so the component must carry the very ComponentType that the
      // world's registry answered. The first match gets the call and the search ends.
      if (c->type() == type) {
        command->call(*c, args);
        return true;
      }
    }
  }
  *error = call.object.empty() ? "no active object carries a " + call.component + " component"
                               : "no active object \"" + call.object + "\" carries a " +
                                     call.component + " component";
  return false;
}

bool ScriptRunner::Screenshot(const std::string& path, std::string* error) {
  if (!screenshot_) {
    // Counts as a success, so a script with screenshots still plays to its end without a renderer.
    world_.log().Warning("screenshot: no renderer in this build");
    return true;
  }
  // A screenshot the script asked for and did not get is a failed step: whoever reads the
  // pictures afterwards must not take an old or empty file for this one.
  std::string why;
  if (screenshot_(world_, path, &why)) return true;
  *error = "screenshot " + path + ": " + why;
  return false;
}

}  // namespace toybox::runtime
