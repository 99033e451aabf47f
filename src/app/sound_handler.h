// The pop-it sound holder: the audio sources pop-it mode plays directly, and the "Sound"
// flag in the saved preferences. One holder lives for the whole run; copies in later scenes
// remove themselves.
#pragma once

#include <cstdint>
#include <string>

#include "engine/assets.h"
#include "engine/audio.h"
#include "engine/component.h"
#include "engine/world.h"

namespace tb {
class ComponentRegistry;
}

namespace toybox {

class SoundHandler : public tb::Component {
 public:
  static constexpr const char* kTypeName = "SoundHandler";
  static void Register(tb::ComponentRegistry& r);

  struct Statics {
    tb::Ref<SoundHandler> instance;  // the single live holder
  };
  static SoundHandler* instance(tb::World& world) {
    return world.Statics<Statics>().instance.get();
  }

  tb::Ref<tb::AudioSource> TaskSound;       // a pop-it task step completed
  tb::Ref<tb::AudioSource> PlacementSound;  // a puzzle piece settled
  tb::Ref<tb::AudioSource> source;          // plays `popitSound` once per popped bubble
  tb::AssetRef<tb::AudioClip> popitSound;   // the clip of a popped bubble

  // Writes `num` under "Sound" and reads it back; no audio follows the flag.
  void mainMenuSoundSet(std::int32_t num);

  // Plays `clip` if the source is there; pop-it code calls these without asking.
  static void PlaySource(const tb::Ref<tb::AudioSource>& clip);

 protected:
  void Created() override;
  void Start() override;
};

}  // namespace toybox
