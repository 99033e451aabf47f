/*
 * Publishes the scene's collection box for others to find, and hands the scene over to loading or
 * home on command.
 */
#include "modes/toys/fruit_collecting.h"

#include <string>

#include "app/scene_flow.h"
#include "engine/registry.h"

namespace toybox {

void FruitCollecting::Created() {
  world().Statics<Statics>().Instance = this;
}

void FruitCollecting::restart() {
  // Held as a copy of its own, so the name does not depend on the world's state during the
  // hand-off.
  const std::string scene = world().active_scene_name();
  LoadingHandOff(world(), scene);
}

void FruitCollecting::HomeButton() {
  HomeHandOff(world());
}

void FruitCollecting::Register(tb::ComponentRegistry& r) {
  r.Add<FruitCollecting>(kTypeName)
      .Field("Nextbtn", &FruitCollecting::Nextbtn)
      .Field("box", &FruitCollecting::box)
      .Command("restart", &FruitCollecting::restart)
      .Command("HomeButton", &FruitCollecting::HomeButton);
}

}  // namespace toybox
