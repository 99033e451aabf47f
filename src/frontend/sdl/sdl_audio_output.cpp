#include "frontend/sdl/sdl_audio_output.h"

#include <SDL.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "engine/log.h"

namespace tb::frontend {

bool ListsASoundCard(std::string_view cards) {
  // Each card is a line " 0 [PCH ]: HDA-Intel - ..."; with none: "--- no soundcards ---".
  std::size_t i = 0;
  while (i < cards.size()) {
    std::size_t j = i;
    while (j < cards.size() && cards[j] == ' ') ++j;
    if (j < cards.size() && cards[j] >= '0' && cards[j] <= '9') return true;
    const std::size_t end = cards.find('\n', i);
    if (end == std::string_view::npos) break;
    i = end + 1;
  }
  return false;
}

bool MayHaveSound() {
#if defined(__linux__) && !defined(__ANDROID__)
  const auto set = [](const char* name) {
    const char* v = std::getenv(name);
    return v && *v;
  };
  if (set("PULSE_SERVER") || set("ALSA_CONFIG_PATH")) return true;
  std::error_code ec;
  const auto exists = [&ec](const std::filesystem::path& p) {
    return std::filesystem::exists(p, ec);
  };
  if (std::ifstream cards("/proc/asound/cards"); cards) {
    const std::string text{std::istreambuf_iterator<char>(cards), std::istreambuf_iterator<char>()};
    if (ListsASoundCard(text)) return true;
  }
  if (exists("/etc/asound.conf") || exists("/run/pulse/native")) return true;
  if (const char* home = std::getenv("HOME");
      home && exists(std::filesystem::path(home) / ".asoundrc")) {
    return true;
  }
  if (const char* run = std::getenv("XDG_RUNTIME_DIR"); run && *run) {
    const std::filesystem::path dir(run);
    if (exists(dir / "pulse" / "native") || exists(dir / "pipewire-0")) return true;
  }
  return false;
#else
  return true;
#endif
}

SdlAudioOutput::~SdlAudioOutput() {
  Close();
}

void SdlAudioOutput::Open() {
  if (opener_ || settled_) return;
  // An SDL thread rather than a std::thread: SDL keeps per-thread storage (its error text)
  // that it frees only for threads it started itself.
  opener_ = SDL_CreateThread(
      [](void* self) {
        static_cast<SdlAudioOutput*>(self)->OpenDevice();
        return 0;
      },
      "toybox-audio-open", this);
  if (!opener_) {  // no thread to be had: open it here, at the cost of the wait
    OpenDevice();
  }
}

void SdlAudioOutput::OpenDevice() {
  const bool started_here = !SDL_WasInit(SDL_INIT_AUDIO);
  // A driver asked for by name (the hint or SDL_AUDIODRIVER) is always tried.
  const char* asked = SDL_GetHint(SDL_HINT_AUDIODRIVER);
  if (started_here && !(asked && *asked) && !MayHaveSound()) {
    failure_ = "AUDIO: no sound card or sound server on this machine; playing silently";
    opened_.store(true, std::memory_order_release);
    return;
  }
  if (started_here && SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    failure_ = std::string("AUDIO: no audio (") + SDL_GetError() + "); playing silently";
    opened_.store(true, std::memory_order_release);
    return;
  }
  SDL_AudioSpec want{};
  want.freq = 48000;
  want.format = AUDIO_F32SYS;
  want.channels = 2;
  want.samples = 512;  // about 11 ms: pops land with the touch
  want.callback = &SdlAudioOutput::Callback;
  want.userdata = this;
  SDL_AudioSpec have{};
  // Opened paused: the callback gives silence until the mixer is attached and unpauses it.
  device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
  if (device_) {
    sample_rate_ = have.freq;
  } else {
    failure_ = std::string("AUDIO: no audio device (") + SDL_GetError() + "); playing silently";
    // Nothing to play on for the rest of the run: SDL's audio stops now, here, rather than
    // when the program quits and waits for it.
    if (started_here) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
  opened_.store(true, std::memory_order_release);
}

void SdlAudioOutput::Join() {
  if (opener_) SDL_WaitThread(opener_, nullptr);
  opener_ = nullptr;
}

bool SdlAudioOutput::Poll(AudioMixer& mixer, Log& log) {
  if (settled_) return true;
  if (!opened_.load(std::memory_order_acquire)) return false;
  Join();
  settled_ = true;
  if (!device_) {
    log.Warning(failure_);
    return true;
  }
  mixer_ = &mixer;
  mixer.SetOutput(this);  // unpauses the device unless the mixer is paused
  return true;
}

void SdlAudioOutput::Close() {
  Join();
  settled_ = true;
  if (!device_) return;
  SDL_PauseAudioDevice(device_, 1);
  if (mixer_) mixer_->SetOutput(nullptr);
  mixer_ = nullptr;
  SDL_CloseAudioDevice(device_);
  device_ = 0;
}

void SdlAudioOutput::LeaveForExit() {
  Join();
  settled_ = true;
  if (!device_) return;
  SDL_PauseAudioDevice(device_, 1);  // under the device's lock: no callback is under way
  if (mixer_) mixer_->SetOutput(nullptr);
  mixer_ = nullptr;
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
