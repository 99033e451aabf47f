#include "app/sound_handler.h"

#include "engine/object.h"
#include "engine/registry.h"

namespace toybox {

namespace {
constexpr const char* kSoundKey = "Sound";
}

void SoundHandler::Created() {
  auto& statics = world().Statics<Statics>();
  if (!statics.instance) {
    statics.instance = this;
  } else {
    world().Destroy(object());
  }
  world().KeepAcrossScenes(object());
}

void SoundHandler::Start() {
  // A copy that lost to the live holder is on its way out; it must not rewrite the flag
  // after the pop-it controller has cleared it.
  if (instance(world()) != this) return;
  mainMenuSoundSet(1);
}

void SoundHandler::mainMenuSoundSet(std::int32_t num) {
  world().prefs().SetInt(kSoundKey, num);
  [[maybe_unused]] const std::int32_t read_back = world().prefs().GetInt(kSoundKey, 0);
}

void SoundHandler::PlaySource(const tb::Ref<tb::AudioSource>& clip) {
  if (tb::AudioSource* a = clip.get()) a->Play();
}

void SoundHandler::Register(tb::ComponentRegistry& r) {
  r.Add<SoundHandler>(kTypeName)
      .Field("TaskSound", &SoundHandler::TaskSound)
      .Field("PlacementSound", &SoundHandler::PlacementSound)
      .Field("source", &SoundHandler::source)
      .Field("popitSound", &SoundHandler::popitSound)
      .Command("mainMenuSoundSet", &SoundHandler::mainMenuSoundSet);
}

}  // namespace toybox
