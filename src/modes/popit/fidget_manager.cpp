/*
 * Publishes the bubble set in the world's statics on Start, where instance() finds it, and clears
 * its bubbles' touch flags on command.
 */
#include "modes/popit/fidget_manager.h"

#include "engine/registry.h"
#include "modes/popit/pop_down2.h"

namespace toybox {

void FidgetManager::Start() {
  world().Statics<Statics>().instance = this;
}

void FidgetManager::reActivate() {
  for (const tb::ObjectRef& bubble : fidgetBubble) {
    // Empty references are passed over, as are bubbles without a PopDown2.
    if (!bubble) continue;
    if (PopDown2* pop = bubble->GetComponent<PopDown2>()) pop->singleTouch = false;
  }
}

void FidgetManager::Register(tb::ComponentRegistry& r) {
  r.Add<FidgetManager>(kTypeName)
      .Field("fidgetBubble", &FidgetManager::fidgetBubble)
      .Field("totalBubbles", &FidgetManager::totalBubbles)
      .Field("anim", &FidgetManager::anim)
      .Command("reActivate", &FidgetManager::reActivate);
}

}  // namespace toybox
