// The default SDL audio device as the mixer's output: 48 kHz float stereo pulled in SDL's
// audio thread, in blocks of about 11 ms so that a pop lands with the touch.
#pragma once

#include <cstdint>

#include "frontend/audio/audio_mixer.h"

namespace tb {
class Log;
}

namespace tb::frontend {

class SdlAudioOutput final : public AudioOutput {
 public:
  SdlAudioOutput() = default;
  ~SdlAudioOutput() override;
  SdlAudioOutput(const SdlAudioOutput&) = delete;
  SdlAudioOutput& operator=(const SdlAudioOutput&) = delete;

  // Opens the device and attaches it to `mixer`; false (with a line in `log`) when there is
  // none, and the mixer plays silently.
  bool Open(AudioMixer& mixer, Log& log);
  // Detaches from the mixer and closes the device.
  void Close();

  int sample_rate() const override { return sample_rate_; }
  void Lock() override;
  void Unlock() override;
  void SetPaused(bool paused) override;

 private:
  static void Callback(void* self, std::uint8_t* stream, int len);

  std::uint32_t device_ = 0;  // SDL_AudioDeviceID
  int sample_rate_ = 48000;
  AudioMixer* mixer_ = nullptr;
};

}  // namespace tb::frontend
