/*
 * Starts and stops one referenced audio source as the pointer goes down and up; with the reference
 * empty, both handlers do nothing and the press is silent.
 */
#include "modes/slime/slime_play_sound.h"

#include "engine/registry.h"

namespace toybox {

void slimePlaySound::OnPointerDown(const tb::PointerEvent&) {
  if (tb::AudioSource* source = slimeSound.get()) source->Play();
}

void slimePlaySound::OnPointerUp(const tb::PointerEvent&) {
  if (tb::AudioSource* source = slimeSound.get()) source->Stop();
}

void slimePlaySound::Register(tb::ComponentRegistry& r) {
  r.Add<slimePlaySound>(kTypeName).Field("slimeSound", &slimePlaySound::slimeSound);
}

}  // namespace toybox
