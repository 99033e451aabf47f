// The default SDL audio device as the mixer's output: 48 kHz float stereo pulled in SDL's
// audio thread, in blocks of about 11 ms so that a pop lands with the touch.
//
// The device is opened on a helper thread while the window opens and the first frames are
// drawn: finding the sound system and its devices takes a while, and on a machine with no
// device SDL's audio is shut down there as well (its device watcher would otherwise hold up
// the program's quitting). Until the device is attached the mixer keeps its bookkeeping
// without sound, as it does when there is no device at all.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

#include "frontend/audio/audio_mixer.h"

struct SDL_Thread;

namespace tb {
class Log;
}

namespace tb::frontend {

// Whether a listing of the kernel's sound cards (the text of /proc/asound/cards) names one.
bool ListsASoundCard(std::string_view cards);
// Whether this machine may have somewhere to play sound: a sound card, an ALSA configuration
// (which may name a device elsewhere) or a sound server's socket. Where it has none (a build
// machine, a container) and no driver is asked for by name (SDL_AUDIODRIVER), SDL's audio is
// not started at all: its device search would find nothing, and its stopping would hold up
// quitting.
bool MayHaveSound();

class SdlAudioOutput final : public AudioOutput {
 public:
  SdlAudioOutput() = default;
  ~SdlAudioOutput() override;
  SdlAudioOutput(const SdlAudioOutput&) = delete;
  SdlAudioOutput& operator=(const SdlAudioOutput&) = delete;

  // Starts opening the device (SDL must be initialised; nothing else may start or stop SDL's
  // audio meanwhile).
  void Open();
  // Once the device is open, attaches it to `mixer`; when there is none, writes why in `log`
  // (the mixer then plays silently). Called every frame: true once settled either way.
  bool Poll(AudioMixer& mixer, Log& log);
  // Waits for the opening, detaches from the mixer and closes the device.
  void Close();
  // For a run whose process ends next: the device is paused and detached (its callback
  // never runs again) but not closed, which would wait for SDL's audio thread to wake from
  // its sleep (a buffer's length; with SDL's dummy driver 20 ms or more). The process's end
  // takes it back.
  void LeaveForExit();

  int sample_rate() const override { return sample_rate_; }
  void Lock() override;
  void Unlock() override;
  void SetPaused(bool paused) override;

 private:
  static void Callback(void* self, std::uint8_t* stream, int len);
  void OpenDevice();  // on the helper thread
  void Join();

  SDL_Thread* opener_ = nullptr;
  std::atomic<bool> opened_{false};  // the helper is done: device_ and failure_ are set
  bool settled_ = false;
  std::string failure_;       // why there is no device
  std::uint32_t device_ = 0;  // SDL_AudioDeviceID
  int sample_rate_ = 48000;
  AudioMixer* mixer_ = nullptr;
};

}  // namespace tb::frontend
