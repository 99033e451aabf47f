/*
 * Starts a one-second wait whenever the component is enabled, then has the world destroy the whole
 * object, not just this component.
 */
#include "modes/popit/particle_deactivate.h"

#include "engine/registry.h"
#include "engine/world.h"

namespace toybox {

void ParticleDeactivate::Enabled() {
  StartSequence(DestroyLater());
}

tb::Sequence ParticleDeactivate::DestroyLater() {
  co_await tb::seconds(1.0);
  world().Destroy(object());
}

void ParticleDeactivate::Register(tb::ComponentRegistry& r) {
  r.Add<ParticleDeactivate>(kTypeName);
}

}  // namespace toybox
