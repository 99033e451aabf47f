// Mixes what the world's audio sources play, for whatever output the platform has (SDL's
// audio callback, the browser's Web Audio).
//
// Each frame, on the main thread, Sync reads the game's mute switch (the master gain: muted,
// every mixed sample is zero while voices still run their course) and every playing voice of every
// active, unmuted source (its clip, the source's volume and pitch, looping) and hands the list to
// the output under its lock; the output's callback keeps each voice's play position and mixes them,
// so overlapping one-shots simply add. Voices that ran out are reported back at the next Sync and
// removed from their source (AudioSource::VoiceEnded). Clips are synthesised from their
// descriptions and kept (in a silent run, never: SetSilent): ahead of use, a bounded slice
// at the end of each Sync (the world's library, longest clip first, so the music loop is ready
// long before the splash is over), or whole at first use when a clip plays before its turn.
// When an output arrives at another sample rate, voices go on with the clips they have
// (stepped at the ratio of the rates) while the clips are made again for it ahead, and move
// over to the new ones as those are done: no frame makes a long clip whole.
//
// Without an output (no device, SDL_AUDIODRIVER=dummy, a browser that has not been touched
// yet) the mixer still runs its bookkeeping, so sources end their voices as they would with
// sound.
#pragma once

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

// A platform's sound output. It pulls stereo frames with AudioMixer::Mix, maybe on a thread
// of its own: Lock and Unlock then keep that pull out while the main thread changes voices.
class AudioOutput {
 public:
  virtual ~AudioOutput() = default;
  virtual int sample_rate() const = 0;
  virtual void Lock() {}
  virtual void Unlock() {}
  // Stops (true) or resumes (false) the sound.
  virtual void SetPaused(bool paused) = 0;
};

class AudioMixer {
 public:
  AudioMixer();
  ~AudioMixer();
  AudioMixer(const AudioMixer&) = delete;
  AudioMixer& operator=(const AudioMixer&) = delete;

  // Where the mix goes from now on; null: none (bookkeeping only). The output pulls with Mix
  // and must be detached before it goes away.
  void SetOutput(AudioOutput* output);
  bool has_device() const { return output_ != nullptr; }
  int sample_rate() const { return sample_rate_; }

  // Hands the world's voices to the output and ends the voices that ran out. `real_dt`
  // drives the bookkeeping when there is no output.
  void Sync(World& world, double real_dt);
  // Stops (true) or resumes (false) the output, e.g. while the app is in the background.
  void SetPaused(bool paused);
  // Nothing will hear this run (no device could be had): while there is no output, voices
  // are timed by their clips' lengths and no clip is synthesised.
  void SetSilent(bool silent) { silent_ = silent; }
  // Clips synthesised so far (for tests).
  std::size_t synthesised_clips() const { return clips_.size(); }
  // Samples synthesised in the last Sync, ahead or at first use (for tests and benchmarks).
  std::size_t synthesised_in_last_sync() const { return synthesised_in_sync_; }
  // The synthesis ahead of use in one Sync, in samples' worth of work: about 2 ms on a
  // phone, so the music loop takes under a second of frames.
  static constexpr std::size_t kAheadPerSync = 8192;

  // Mixes `frames` stereo frames into `out` (the output's work; tests and benchmarks call it
  // without one).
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
  // A synthesised clip, at the rate it was made for; null samples: no such clip.
  struct Clip {
    std::shared_ptr<const std::vector<float>> samples;
    int rate = 0;
  };
  struct Playing {
    VoiceKey key;
    std::shared_ptr<const std::vector<float>> samples;
    int rate = 0;  // the samples' rate (the mixer's, but for a while after it changed)
    float volume = 1.0f;
    float pitch = 1.0f;
    bool loop = false;
    double position = 0.0;  // in samples
    double length = 0.0;    // the clip's samples, known before they are made
    bool done = false;
  };
  // The clip for a voice starting now: made whole if it is not made yet (a clip still made
  // for the old rate is used as it is meanwhile).
  Clip ClipSamples(World& world, const std::string& clip);
  // The next slice of synthesis ahead of use.
  void SynthesiseAhead(World& world);
  // What a voice's play position moves per output frame at pitch 1.
  double RateStep(const Playing& p) const;

  AudioOutput* output_ = nullptr;
  int sample_rate_ = 48000;
  bool paused_ = false;
  bool silent_ = false;
  // 0 while the game is muted (tb::MasterAudio), read at each Sync; guarded by the output's
  // lock like the voices.
  float master_gain_ = 1.0f;
  std::map<std::string, Clip> clips_;
  // The clip being made ahead, at `sample_rate_`.
  struct Ahead;
  std::unique_ptr<Ahead> ahead_;
  std::size_t synthesised_in_sync_ = 0;
  // Shared with the output's callback; guarded by its lock.
  std::vector<Playing> playing_;
  std::vector<float> scratch_;
};

}  // namespace tb::frontend
