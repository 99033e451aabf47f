#include "frontend/sdl/sdl_audio_output.h"

#include <SDL.h>

#include <string>

#include "engine/log.h"

namespace tb::frontend {

SdlAudioOutput::~SdlAudioOutput() {
  Close();
}

bool SdlAudioOutput::Open(AudioMixer& mixer, Log& log) {
  if (device_) return true;
  if (!SDL_WasInit(SDL_INIT_AUDIO) && SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    log.Warning(std::string("AUDIO: no audio (") + SDL_GetError() + "); playing silently");
    return false;
  }
  SDL_AudioSpec want{};
  want.freq = 48000;
  want.format = AUDIO_F32SYS;
  want.channels = 2;
  want.samples = 512;  // about 11 ms: pops land with the touch
  want.callback = &SdlAudioOutput::Callback;
  want.userdata = this;
  SDL_AudioSpec have{};
  device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
  if (!device_) {
    log.Warning(std::string("AUDIO: no audio device (") + SDL_GetError() + "); playing silently");
    return false;
  }
  sample_rate_ = have.freq;
  mixer_ = &mixer;
  // Paused until attached: the callback must not pull before the mixer knows the rate.
  mixer.SetOutput(this);
  return true;
}

void SdlAudioOutput::Close() {
  if (!device_) return;
  SDL_PauseAudioDevice(device_, 1);
  if (mixer_) mixer_->SetOutput(nullptr);
  mixer_ = nullptr;
  SDL_CloseAudioDevice(device_);
  device_ = 0;
}

void SdlAudioOutput::Lock() {
  if (device_) SDL_LockAudioDevice(device_);
}

void SdlAudioOutput::Unlock() {
  if (device_) SDL_UnlockAudioDevice(device_);
}

void SdlAudioOutput::SetPaused(bool paused) {
  if (device_) SDL_PauseAudioDevice(device_, paused ? 1 : 0);
}

void SdlAudioOutput::Callback(void* self, std::uint8_t* stream, int len) {
  auto* out = static_cast<SdlAudioOutput*>(self);
  const int frames = len / static_cast<int>(sizeof(float) * 2);
  if (out->mixer_) {
    out->mixer_->Mix(reinterpret_cast<float*>(stream), frames);
  } else {
    SDL_memset(stream, 0, static_cast<std::size_t>(len));
  }
}

}  // namespace tb::frontend
