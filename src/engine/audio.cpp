/*
 * Keeps the list of sounding voices for an audio source and the world's mute switch, producing no
 * samples itself. Play and PlayOneShot add voices stamped with the world's real time, and later
 * queries compare that stamp with the clip's length. The playing flag follows the main voice
 * alone, so it must change together with that voice. Muting leaves the voices untouched.
 */
#include "engine/audio.h"

#include "engine/assets.h"
#include "engine/registry.h"
#include "engine/world.h"

namespace tb {

void AudioSource::TraceSound(const char* op, const std::string& what, std::string_view name) {
  if (!world().trace().enabled()) return;
  nlohmann::ordered_json fields = {{"op", op}, {"source", object().name()}, {"clip", what}};
  if (!name.empty()) fields["name"] = name;
  fields["pitch"] = pitch;
  fields["volume"] = volume;
  world().trace().Emit("sound", std::move(fields));
}

// Uses the pitch at the time of the call, so a new pitch also retimes voices already started. A
// 0.2 s clip at pitch 2 is over after 0.1 s; a pitch of zero or less counts as 1, which avoids
// dividing by zero.
void AudioSource::EndFinishedVoices() const {
  if (voices_.empty()) return;
  const double now = world().clock().real_time;
  const float rate = pitch > 0.0f ? pitch : 1.0f;
  const Assets& assets = Assets::Of(world());
  std::erase_if(voices_, [&](const Voice& v) {
    if (!v.one_shot && loop) return false;
    const std::optional<float> length = assets.ClipDuration(v.clip);
    if (!length) return false;
    const bool over = now - v.started >= static_cast<double>(*length / rate);
    if (over && !v.one_shot) playing_ = false;
    return over;
  });
}

void AudioSource::Play(std::string_view played_as) {
  if (!IsActiveAndEnabled()) return;  // a source on an inactive object stays silent
  // One-shots survive a restart; removing the old main voice keeps at most one in the list.
  std::erase_if(voices_, [](const Voice& v) { return !v.one_shot; });
  voices_.push_back({clip, world().clock().real_time, 1.0f, false});
  playing_ = true;
  TraceSound("play", clip, played_as);
}

void AudioSource::PlayOneShot(const std::string& one_shot_clip, float volume_scale) {
  if (!IsActiveAndEnabled()) return;
  EndFinishedVoices();  // keeps a source that pops all day from piling up voices
  voices_.push_back({one_shot_clip, world().clock().real_time, volume_scale, true});
  TraceSound("play_once", one_shot_clip);
}

void AudioSource::Stop() {
  const bool was = playing_ || !voices_.empty();
  std::erase_if(voices_, [](const Voice& v) { return !v.one_shot; });
  playing_ = false;
  if (was) TraceSound("stop", clip);
}

// Erasing shifts later voices down by one, so indexes taken earlier no longer match.
void AudioSource::VoiceEnded(std::size_t index) {
  if (index >= voices_.size()) return;
  if (!voices_[index].one_shot) playing_ = false;
  voices_.erase(voices_.begin() + static_cast<std::ptrdiff_t>(index));
}

void AudioSource::Enabled() {
  if (playOnAwake) Play();
}

// Unlike Stop, this cuts one-shots too and writes no trace line.
void AudioSource::Disabled() {
  voices_.clear();
  playing_ = false;
}

bool IsMuted(World& world) {
  return world.Statics<MasterAudio>().muted;
}

namespace {
void ApplyMuted(World& world, bool muted) {
  world.Statics<MasterAudio>().muted = muted;
  if (world.trace().enabled()) world.trace().Emit("mute", {{"muted", muted}});
}
}  // namespace

void SetMuted(World& world, bool muted) {
  ApplyMuted(world, muted);
  world.prefs().SetInt(kMutedPrefKey, muted ? 1 : 0);
}

void RestoreMuted(World& world) {
  // With nothing saved the default 0 starts the run unmuted.
  ApplyMuted(world, world.prefs().GetInt(kMutedPrefKey, 0) == 1);
}

void AudioSource::Register(ComponentRegistry& r) {
  r.Add<AudioSource>("AudioSource")
      .Field("clip", &AudioSource::clip)
      .Field("volume", &AudioSource::volume)
      .Field("pitch", &AudioSource::pitch)
      .Field("loop", &AudioSource::loop)
      .Field("playOnAwake", &AudioSource::playOnAwake)
      .Field("mute", &AudioSource::mute);
}

}  // namespace tb
