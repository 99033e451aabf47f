#include "frontend/audio/audio_mixer.h"

#include <algorithm>
#include <cmath>
#include <tuple>

#include "engine/assets.h"
#include "engine/audio.h"
#include "engine/log.h"
#include "engine/world.h"
#include "frontend/audio/clip_synth.h"

namespace tb::frontend {

namespace {

constexpr float kMasterGain = 0.8f;

// Keeps many overlapping pops from clipping harshly: linear up to 0.6, then a smooth knee.
float SoftLimit(float x) {
  const float a = std::fabs(x);
  if (a <= 0.6f) return x;
  const float over = a - 0.6f;
  const float y = 0.6f + 0.4f * over / (over + 0.4f);
  return x < 0 ? -y : y;
}

class OutputLock {
 public:
  explicit OutputLock(AudioOutput* o) : o_(o) {
    if (o_) o_->Lock();
  }
  ~OutputLock() {
    if (o_) o_->Unlock();
  }
  OutputLock(const OutputLock&) = delete;
  OutputLock& operator=(const OutputLock&) = delete;

 private:
  AudioOutput* o_;
};

}  // namespace

bool operator<(const AudioMixer::VoiceKey& a, const AudioMixer::VoiceKey& b) {
  return std::tie(a.source.index, a.source.generation, a.clip, a.started, a.one_shot, a.ordinal) <
         std::tie(b.source.index, b.source.generation, b.clip, b.started, b.one_shot, b.ordinal);
}

void AudioMixer::SetOutput(AudioOutput* output) {
  if (output && output->sample_rate() > 0 && output->sample_rate() != sample_rate_) {
    // Clips were made for the old rate: make them again, keeping each voice's place in time.
    const double ratio = static_cast<double>(output->sample_rate()) / sample_rate_;
    OutputLock lock(output_);
    sample_rate_ = output->sample_rate();
    clips_.clear();
    for (Playing& p : playing_) {
      p.position *= ratio;
      p.length *= ratio;
      p.samples.reset();
    }
  }
  output_ = output;
  if (output_) output_->SetPaused(paused_);
}

void AudioMixer::SetPaused(bool paused) {
  paused_ = paused;
  if (output_) output_->SetPaused(paused);
}

std::size_t AudioMixer::live_voices() const {
  OutputLock lock(output_);
  return playing_.size();
}

std::shared_ptr<const std::vector<float>> AudioMixer::ClipSamples(World& world,
                                                                  const std::string& clip) {
  auto it = clips_.find(clip);
  if (it != clips_.end()) return it->second;
  std::shared_ptr<const std::vector<float>> samples;
  if (const AudioClip* desc = Assets::Of(world).GetClip(clip)) {
    samples = std::make_shared<const std::vector<float>>(SynthesiseClip(*desc, sample_rate_));
  }
  clips_.emplace(clip, samples);
  return samples;
}

void AudioMixer::Sync(World& world, double real_dt) {
  // What the sources play now.
  struct Wanted {
    VoiceKey key;
    AudioSource* source;
    float volume, pitch;
    bool loop;
  };
  std::vector<Wanted> wanted;
  for (AudioSource* s : world.FindObjectsOfType<AudioSource>()) {
    if (!s->IsActiveAndEnabled()) continue;
    const auto& voices = s->voices();
    for (std::size_t i = 0; i < voices.size(); ++i) {
      const Voice& v = voices[i];
      VoiceKey key{s->id(), v.clip, v.started, v.one_shot, 0};
      for (std::size_t j = 0; j < i; ++j) {
        const Voice& u = voices[j];
        if (u.clip == v.clip && u.started == v.started && u.one_shot == v.one_shot) ++key.ordinal;
      }
      const float volume = s->mute ? 0.0f : std::clamp(s->volume * v.volume, 0.0f, 1.0f);
      wanted.push_back({key, s, volume, std::clamp(s->pitch, 0.05f, 4.0f), s->loop && !v.one_shot});
    }
  }

  std::vector<VoiceKey> ended;
  {
    OutputLock lock(output_);
    master_gain_ = IsMuted(world) ? 0.0f : 1.0f;
    if (!output_ && !paused_) {
      // No output: advance positions by the frame's time, so voices still end on time.
      const double frames = real_dt * sample_rate_;
      for (Playing& p : playing_) {
        const double length = p.samples ? static_cast<double>(p.samples->size()) : p.length;
        if (!p.samples && length <= 0) {
          p.done = !p.loop;
          continue;
        }
        p.position += frames * p.pitch;
        if (p.position >= length) {
          if (p.loop && length > 0) {
            p.position = std::fmod(p.position, length);
          } else {
            p.done = true;
          }
        }
      }
    }
    std::vector<Playing> next;
    next.reserve(wanted.size());
    for (const Wanted& w : wanted) {
      auto it = std::find_if(playing_.begin(), playing_.end(),
                             [&](const Playing& p) { return p.key == w.key; });
      if (it != playing_.end()) {
        if (it->done) {
          ended.push_back(it->key);
          continue;
        }
        Playing p = std::move(*it);
        p.volume = w.volume;
        p.pitch = w.pitch;
        p.loop = w.loop;
        next.push_back(std::move(p));
      } else {
        Playing p;
        p.key = w.key;
        p.volume = w.volume;
        p.pitch = w.pitch;
        p.loop = w.loop;
        next.push_back(std::move(p));
      }
    }
    playing_.swap(next);
  }
  // Synthesis outside the lock: it may take a moment for a long loop. A run nobody hears
  // only needs to know how long each clip is.
  for (Playing& p : playing_) {
    if (p.samples || p.done) continue;
    if (silent_ && !output_) {
      const AudioClip* desc = Assets::Of(world).GetClip(p.key.clip);
      if (desc) p.length = static_cast<double>(ClipLength(*desc, sample_rate_));
      if (!desc) p.done = true;  // an unknown clip ends at once
      continue;
    }
    auto samples = ClipSamples(world, p.key.clip);
    OutputLock lock(output_);
    p.samples = samples;
    if (!samples) p.done = true;  // an unknown clip ends at once
  }
  // Tell the sources, last voice first so indices stay valid.
  for (auto it = ended.rbegin(); it != ended.rend(); ++it) {
    for (const Wanted& w : wanted) {
      if (!(w.key == *it)) continue;
      const auto& voices = w.source->voices();
      int ordinal = 0;
      for (std::size_t i = 0; i < voices.size(); ++i) {
        const Voice& v = voices[i];
        if (v.clip != it->clip || v.started != it->started || v.one_shot != it->one_shot) continue;
        if (ordinal++ == it->ordinal) {
          w.source->VoiceEnded(i);
          break;
        }
      }
      break;
    }
  }
}

void AudioMixer::Mix(float* out, int frames) {
  scratch_.assign(static_cast<std::size_t>(frames), 0.0f);
  for (Playing& p : playing_) {
    if (p.done || !p.samples || p.samples->empty()) continue;
    const std::vector<float>& s = *p.samples;
    const double len = static_cast<double>(s.size());
    const double step = p.pitch;
    for (int i = 0; i < frames; ++i) {
      if (p.position >= len) {
        if (!p.loop) {
          p.done = true;
          break;
        }
        p.position -= len;
      }
      const auto i0 = static_cast<std::size_t>(p.position);
      const std::size_t i1 = i0 + 1 < s.size() ? i0 + 1 : (p.loop ? 0 : i0);
      const auto f = static_cast<float>(p.position - static_cast<double>(i0));
      scratch_[static_cast<std::size_t>(i)] += p.volume * (s[i0] + (s[i1] - s[i0]) * f);
      p.position += step;
    }
  }
  if (master_gain_ == 0.0f) {
    // Muted: exact silence (no -0.0 from a negative sample times zero).
    std::fill(out, out + 2 * static_cast<std::ptrdiff_t>(frames), 0.0f);
    return;
  }
  for (int i = 0; i < frames; ++i) {
    const float v = SoftLimit(scratch_[static_cast<std::size_t>(i)] * kMasterGain * master_gain_);
    out[2 * i] = v;
    out[2 * i + 1] = v;
  }
}

}  // namespace tb::frontend
