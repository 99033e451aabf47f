#include "frontend/audio/audio_mixer.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <tuple>

#include "engine/assets.h"
#include "engine/audio.h"
#include "engine/log.h"
#include "engine/world.h"
#include "frontend/audio/clip_synth.h"

namespace tb::frontend {

namespace {

// A lone clip peaking at 0.8 comes out at 0.64, just past the limiter's knee, so single sounds are
// barely bent.
constexpr float kMasterGain = 0.8f;

// Keeps many overlapping pops from clipping harshly: linear up to 0.6, then a smooth knee.
float SoftLimit(float x) {
  const float a = std::fabs(x);
  if (a <= 0.6f) return x;
  const float over = a - 0.6f;
  // The knee starts with slope 1, so it joins the linear part without a corner, and it approaches
  // 1 without reaching it: 1.0 gives 0.6 + 0.4 * 0.4 / 0.8 = 0.8.
  const float y = 0.6f + 0.4f * over / (over + 0.4f);
  return x < 0 ? -y : y;
}

// Holds the output's lock for a scope. With a null output it does nothing, so callers need no
// check.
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

struct AudioMixer::Ahead {
  std::string clip;
  ClipSynthesis synthesis;
};

AudioMixer::AudioMixer() = default;
AudioMixer::~AudioMixer() = default;

bool operator<(const AudioMixer::VoiceKey& a, const AudioMixer::VoiceKey& b) {
  return std::tie(a.source.index, a.source.generation, a.clip, a.started, a.one_shot, a.ordinal) <
         std::tie(b.source.index, b.source.generation, b.clip, b.started, b.one_shot, b.ordinal);
}

void AudioMixer::SetOutput(AudioOutput* output) {
  if (output && output->sample_rate() > 0 && output->sample_rate() != sample_rate_) {
    // Clips were made for the old rate: they are made again ahead (SynthesiseAhead), and
    // meanwhile voices play what they have, stepped at the ratio of the rates. A voice timed
    // by its clip's length alone keeps its place in time.
    const double ratio = static_cast<double>(output->sample_rate()) / sample_rate_;
    OutputLock lock(output_);
    sample_rate_ = output->sample_rate();
    ahead_.reset();
    for (Playing& p : playing_) {
      if (p.samples) continue;
      p.position *= ratio;
      p.length *= ratio;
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

double AudioMixer::RateStep(const Playing& p) const {
  return p.rate > 0 && p.rate != sample_rate_ ? static_cast<double>(p.rate) / sample_rate_ : 1.0;
}

AudioMixer::Clip AudioMixer::ClipSamples(World& world, const std::string& clip) {
  auto it = clips_.find(clip);
  if (it != clips_.end()) return it->second;
  Clip made{nullptr, sample_rate_};
  if (ahead_ && ahead_->clip == clip) {
    // Wanted before its turn ahead came round: the rest of it now.
    while (!ahead_->synthesis.done()) {
      synthesised_in_sync_ += ahead_->synthesis.Run(std::numeric_limits<std::size_t>::max() / 16);
    }
    made.samples = std::make_shared<const std::vector<float>>(ahead_->synthesis.Take());
    ahead_.reset();
  } else if (const AudioClip* desc = Assets::Of(world).GetClip(clip)) {
    made.samples = std::make_shared<const std::vector<float>>(SynthesiseClip(*desc, sample_rate_));
    synthesised_in_sync_ += made.samples->size();
  }
  clips_.emplace(clip, made);
  return made;
}

void AudioMixer::SynthesiseAhead(World& world) {
  if (silent_ && !output_) return;
  std::size_t budget =
      kAheadPerSync > synthesised_in_sync_ ? kAheadPerSync - synthesised_in_sync_ : 0;
  Assets& assets = Assets::Of(world);
  while (budget > 0) {
    if (!ahead_) {
      // Clips still at an old rate first (voices are using them), then the library's clips
      // not made yet, the longest first.
      const AudioClip* next = nullptr;
      const std::string* name = nullptr;
      std::size_t longest = 0;
      auto consider = [&](const std::string& n) {
        const AudioClip* desc = assets.GetClip(n);
        if (!desc) return;
        const std::size_t length = ClipLength(*desc, sample_rate_);
        if (next && length <= longest) return;
        next = desc;
        name = &n;
        longest = length;
      };
      for (const auto& [n, c] : clips_) {
        if (c.samples && c.rate != sample_rate_) consider(n);
      }
      if (!next && assets.library()) {
        for (const auto& entry : assets.library()->clips) {
          if (!clips_.contains(entry.first)) consider(entry.first);
        }
      }
      if (!next) return;
      ahead_ = std::make_unique<Ahead>(Ahead{*name, ClipSynthesis(*next, sample_rate_)});
    }
    const std::size_t spent = ahead_->synthesis.Run(budget);
    synthesised_in_sync_ += spent;
    budget -= std::min(spent, budget);
    if (!ahead_->synthesis.done()) return;
    clips_[ahead_->clip] =
        Clip{std::make_shared<const std::vector<float>>(ahead_->synthesis.Take()), sample_rate_};
    ahead_.reset();
  }
}

void AudioMixer::Sync(World& world, double real_dt) {
  // What the sources play now.
  struct Wanted {
    VoiceKey key;
    AudioSource* source;
    float volume, pitch;
    bool loop;
  };
  synthesised_in_sync_ = 0;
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
        p.position += frames * p.pitch * RateStep(p);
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
    const Clip clip = ClipSamples(world, p.key.clip);
    OutputLock lock(output_);
    p.samples = clip.samples;
    p.rate = clip.rate;
    if (!clip.samples) p.done = true;  // an unknown clip ends at once
  }
  // Voices on clips made for an old rate move to the remade ones, at the same place in time.
  for (Playing& p : playing_) {
    if (!p.samples || p.rate == sample_rate_) continue;
    auto it = clips_.find(p.key.clip);
    if (it == clips_.end() || !it->second.samples || it->second.rate != sample_rate_) continue;
    OutputLock lock(output_);
    p.position *= static_cast<double>(sample_rate_) / p.rate;
    p.samples = it->second.samples;
    p.rate = sample_rate_;
  }
  SynthesiseAhead(world);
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
    const double step = p.pitch * RateStep(p);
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
