/*
 * Each handler looks up the object's AudioSource when the event arrives instead of keeping a
 * pointer, so an object without one just stays silent.
 */
#include "engine/press_sound.h"

#include "engine/audio.h"
#include "engine/registry.h"
#include "engine/world.h"

namespace tb {

void PressSound::OnPointerDown(const PointerEvent&) {
  if (auto* source = object().GetComponent<AudioSource>()) source->Play();
}

void PressSound::OnPointerUp(const PointerEvent&) {
  if (!stopOnRelease) return;
  if (auto* source = object().GetComponent<AudioSource>()) source->Stop();
}

void PressSound::Register(ComponentRegistry& r) {
  r.Add<PressSound>(kTypeName).Field("stopOnRelease", &PressSound::stopOnRelease);
}

}  // namespace tb
