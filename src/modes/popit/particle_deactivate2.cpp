/*
 * Starts a 1.5-second wait on enabling, then deactivates the object, which stays in existence with
 * its components for another use.
 */
#include "modes/popit/particle_deactivate2.h"

#include "engine/registry.h"
#include "engine/world.h"

namespace toybox {

void ParticleDeactivate2::Enabled() {
  StartSequence(SwitchOffLater());
}

tb::Sequence ParticleDeactivate2::SwitchOffLater() {
  co_await tb::seconds(1.5);
  object().SetActive(false);
}

void ParticleDeactivate2::Register(tb::ComponentRegistry& r) {
  r.Add<ParticleDeactivate2>(kTypeName);
}

}  // namespace toybox
