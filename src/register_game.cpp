#include "register_game.h"

#include "engine/audio.h"
#include "engine/registry.h"
#include "engine/ui.h"

namespace toybox {

void RegisterGame(tb::ComponentRegistry& registry) {
  tb::RegisterUi(registry);
  tb::AudioSource::Register(registry);
}

}  // namespace toybox
