/*
 * Compares the active scene's name with `scene` on each update and invokes the bound command on
 * the first match.
 */
#include "ads/scene_arrival_command.h"

#include "engine/registry.h"
#include "engine/world.h"

namespace toybox {

void SceneArrivalCommand::Register(tb::ComponentRegistry& r) {
  r.Add<SceneArrivalCommand>(kTypeName)
      .Field("scene", &SceneArrivalCommand::scene)
      .Field("command", &SceneArrivalCommand::command);
}

void SceneArrivalCommand::Update() {
  if (fired_ || world().active_scene_name() != scene) return;
  // Latched before the call, so an update re-entered from the command cannot run it again.
  fired_ = true;
  tb::Invoke(world(), command);
}

}  // namespace toybox
