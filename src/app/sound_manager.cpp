#include "app/sound_manager.h"

#include "engine/object.h"
#include "engine/registry.h"

namespace toybox {

namespace {
constexpr const char* kPitchRunName = "collect_cube";
constexpr float kPitchStep = 0.01f;
constexpr float kPitchRunGap = 1.0f;  // seconds without a play that end a run
}  // namespace

void SoundManager::Created() {
  auto& statics = world().Statics<Statics>();
  if (statics.instance) {
    world().Destroy(object());
    return;
  }
  statics.instance = this;
  world().KeepAcrossScenes(object());
  // One source per entry, made once, so that playing never allocates one.
  for (Sounds& s : sounds) {
    auto* audio = object().AddComponent<tb::AudioSource>();
    audio->clip = s.clip;
    audio->playOnAwake = false;
    audio->volume = s.volume;
    audio->pitch = s.pitch;
    s.audio = audio;
  }
}

void SoundManager::Play(std::string name) {
  Sounds* entry = nullptr;
  for (Sounds& s : sounds) {
    if (s.name == name) {
      entry = &s;
      break;
    }
  }
  if (!entry) return;
  tb::AudioSource* audio = entry->audio.get();
  if (!audio) return;  // a copy that lost the single-instance check has no sources
  const bool pitch_run_sound = name == kPitchRunName;
  if (still_pitch) {
    if (pitch_run_sound) {
      timer = 0.0f;
      audio->pitch += kPitchStep;
    }
    audio->Play(name);
    return;
  }
  if (pitch_run_sound) {
    audio->pitch = 1.0f;
    still_pitch = true;
  }
  audio->Play(name);
}

void SoundManager::Update() {
  if (timer <= kPitchRunGap && still_pitch) {
    timer += world().delta_time();
  } else {
    still_pitch = false;
    timer = 0.0f;
  }
}

void SoundManager::Register(tb::ComponentRegistry& r) {
  r.Add<SoundManager>(kTypeName)
      .Field("sounds", &SoundManager::sounds)
      .Command("Play", &SoundManager::Play);
}

}  // namespace toybox
