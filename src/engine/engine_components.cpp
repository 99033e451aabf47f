/*
 * Hands a registry, then a world, to each subsystem's own entry point in a fixed sequence; no
 * state is kept here, so whatever a call sets up lives in the object passed in.
 */
#include "engine/engine_components.h"

#include "engine/animator.h"
#include "engine/audio.h"
#include "engine/camera.h"
#include "engine/physics.h"
#include "engine/press_sound.h"
#include "engine/registry.h"
#include "engine/render.h"
#include "engine/tween.h"
#include "engine/ui.h"

namespace tb {

void RegisterEngineComponents(ComponentRegistry& r) {
  RegisterUi(r);
  AudioSource::Register(r);
  PressSound::Register(r);
  Camera::Register(r);
  RegisterPhysics(r);
  Tween::Register(r);
  RegisterRendering(r);
}

void InstallEngine(World& world) {
  InstallUi(world);
  InstallPhysics(world);
  InstallTweens(world);
  InstallAnimation(world);
}

}  // namespace tb
