// The audio model: clips (by asset name) and sources that play them.
//
// The engine keeps what plays; a mixer (the front end) reads `voices()` each frame. Headless
// runs only record. Every play, one-shot and stop writes a "sound" trace line.
//
// A voice of a clip the assets know, other than a looping main clip, ends by itself once the
// clip's length at the source's pitch has passed in real time, with or without a mixer, so
// `is_playing()` and `voices()` tell the truth in headless runs too and one-shots never pile
// up. A clip the assets do not know has no length: its voice lasts until stopped (or until a
// mixer reports it ended).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/component.h"

namespace tb {

class ComponentRegistry;
class World;

// The player's (a parent's) switch for all the game's sound at once. Muted, the mixer's master
// gain is zero: sources go on playing, timing their voices and writing "sound" lines as ever,
// and a scene that sets its music's volume leaves the sound off, since no source's own volume
// is touched. Kept in the preferences under kMutedPrefKey (1 muted), never under the content's
// own "Sound" flag, which means something else to the scene flow.
inline constexpr const char* kMutedPrefKey = "ToyboxMuted";
struct MasterAudio {
  bool muted = false;
};
bool IsMuted(World& world);
// Sets the switch, writes a "mute" trace line ("muted") and saves the choice.
void SetMuted(World& world, bool muted);
// The saved choice, set at start-up (a "mute" line saying how the run starts).
void RestoreMuted(World& world);

// One sound being heard: a source's main clip, or a one-shot laid over it.
struct Voice {
  std::string clip;
  double started = 0.0;  // real time since start-up
  float volume = 1.0f;   // the one-shot's own scale (the source's volume applies on top)
  bool one_shot = false;
};

class AudioSource : public Component {
 public:
  static constexpr const char* kTypeName = "AudioSource";
  static void Register(ComponentRegistry& r);

  std::string clip;     // clip asset name
  float volume = 1.0f;  // 0 to 1
  float pitch = 1.0f;   // playback rate; 1 is the clip's own
  bool loop = false;
  bool playOnAwake = false;  // starts playing when enabled
  bool mute = false;

  // Starts the clip over. `played_as` (optional) is the name a caller asked for, written to
  // the trace line as "name".
  void Play(std::string_view played_as = {});
  // Lays `clip` over whatever plays, without stopping it.
  void PlayOneShot(const std::string& one_shot_clip, float volume_scale = 1.0f);
  void Stop();
  bool is_playing() const {
    EndFinishedVoices();
    return playing_;
  }

  void SetVolume(float v) { volume = v; }
  void SetPitch(float p) { pitch = p; }
  const std::vector<Voice>& voices() const {
    EndFinishedVoices();
    return voices_;
  }
  // Called by the mixer when a voice has run out (one-shots, non-looping clips).
  void VoiceEnded(std::size_t index);

 protected:
  void Enabled() override;
  void Disabled() override;

 private:
  void TraceSound(const char* op, const std::string& what, std::string_view name = {});
  // Drops the voices whose clip has run out by now (see above).
  void EndFinishedVoices() const;
  mutable bool playing_ = false;
  mutable std::vector<Voice> voices_;
};

}  // namespace tb
