/*
 * Starts one coroutine that waits, then loads the next scene by its position in the scene list,
 * not by name.
 */
#include "app/splash_panel.h"

#include "engine/registry.h"
#include "engine/world.h"

namespace toybox {

void SplashPanel::Start() {
  StartSequence(ShowThenLeave());
}

tb::Sequence SplashPanel::ShowThenLeave() {
  co_await tb::seconds(kShowSeconds);
  world().LoadScene(kNextScenePosition);
}

void SplashPanel::Register(tb::ComponentRegistry& r) {
  r.Add<SplashPanel>(kTypeName);
}

}  // namespace toybox
