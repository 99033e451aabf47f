// Mixes what the world's audio sources play, in SDL's audio callback.
//
// Each frame, on the main thread, Sync reads every playing voice of every active, unmuted
// source (its clip, the source's volume and pitch, looping) and hands the list to the audio
// thread under the device lock; the audio thread keeps each voice's play position and mixes
// them, so overlapping one-shots simply add. Voices that ran out are reported back at the
// next Sync and removed from their source (AudioSource::VoiceEnded). Clips are synthesised
// from their descriptions on first use and kept.
//
// Without an audio device (none present, or SDL_AUDIODRIVER=dummy) the mixer still runs its
// bookkeeping, so sources end their voices as they would with sound; Open logs one line.
#pragma once

#include <SDL_audio.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/handle.h"

namespace tb {
class Log;
class World;
}  // namespace tb

namespace tb::frontend {

class AudioMixer {
 public:
  AudioMixer() = default;
  ~AudioMixer();
  AudioMixer(const AudioMixer&) = delete;
  AudioMixer& operator=(const AudioMixer&) = delete;

  // Opens the default output device; false (with a line in `log`) when there is none.
  bool Open(Log& log);
  void Close();
  bool has_device() const { return device_ != 0; }
  int sample_rate() const { return sample_rate_; }

  // Hands the world's voices to the audio thread and ends the voices that ran out.
  // `real_dt` drives the bookkeeping when there is no device.
  void Sync(World& world, double real_dt);
  // Stops (true) or resumes (false) the output, e.g. while the app is in the background.
  void SetPaused(bool paused);

  // Mixes `frames` stereo frames into `out` (the audio thread's work; public for tests and
  // benchmarks, which call it without a device).
  void Mix(float* out, int frames);

  struct VoiceKey {
    ComponentId source;
    std::string clip;
    double started = 0.0;
    bool one_shot = false;
    int ordinal = 0;  // tells apart equal voices started in the same frame
    friend bool operator<(const VoiceKey& a, const VoiceKey& b);
    friend bool operator==(const VoiceKey& a, const VoiceKey& b) = default;
  };
  // Voices being mixed now (for tests).
  std::size_t live_voices() const;

 private:
  struct Playing {
    VoiceKey key;
    std::shared_ptr<const std::vector<float>> samples;
    float volume = 1.0f;
    float pitch = 1.0f;
    bool loop = false;
    double position = 0.0;  // in samples
    bool done = false;
  };
  static void Callback(void* self, Uint8* stream, int len);
  std::shared_ptr<const std::vector<float>> ClipSamples(World& world, const std::string& clip);

  SDL_AudioDeviceID device_ = 0;
  int sample_rate_ = 48000;
  bool paused_ = false;
  std::map<std::string, std::shared_ptr<const std::vector<float>>> clips_;
  // Shared with the audio thread; guarded by the device lock when there is a device.
  std::vector<Playing> playing_;
  std::vector<float> scratch_;
};

}  // namespace tb::frontend
