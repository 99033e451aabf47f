#include "frontend/audio/clip_synth.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <utility>

namespace tb::frontend {

// Makes a clip's samples in order, any number at a time: out[first] to out[end - 1], each
// call going on from where the last one ended.
class ClipSynthesis::Generator {
 public:
  virtual ~Generator() = default;
  virtual void Fill(float* out, std::size_t first, std::size_t end) = 0;
};

namespace {

constexpr float kTau = 6.28318530718f;
constexpr float kPeak = 0.8f;  // every clip's peak before its volume

// A small deterministic noise source.
class Noise {
 public:
  explicit Noise(std::uint32_t seed) : state_(seed * 2654435761u + 0x9e3779b9u) {}
  float Next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return static_cast<float>(state_ & 0xffffff) / 8388607.5f - 1.0f;
  }

 private:
  std::uint32_t state_;
};

// A two-pole state-variable filter (low-pass output), cutoff settable every sample.
class LowPass {
 public:
  float Run(float in, float cutoff_hz, float sample_rate, float resonance = 0.6f) {
    const float f =
        2.0f * std::sin(3.14159265f * std::min(cutoff_hz, sample_rate * 0.2f) / sample_rate);
    low_ += f * band_;
    const float high = in - low_ - resonance * band_;
    band_ += f * high;
    return low_;
  }

 private:
  float low_ = 0, band_ = 0;
};

// Attack then exponential decay; t in seconds.
float Pluck(float t, float attack, float decay) {
  if (t < 0) return 0;
  if (t < attack) return t / attack;
  return std::exp(-(t - attack) / decay);
}

using Generator = ClipSynthesis::Generator;

template <class PerSample>
class SampleGenerator final : public Generator {
 public:
  explicit SampleGenerator(PerSample f) : f_(std::move(f)) {}
  void Fill(float* out, std::size_t first, std::size_t end) override {
    for (std::size_t i = first; i < end; ++i) out[i] = f_(i);
  }

 private:
  PerSample f_;
};

// Each synth is a sample function with its running state (phases, filters, noise) kept in
// the lambda, so a clip can be made a slice at a time and come out the same as made whole.
template <class PerSample>
std::unique_ptr<Generator> Samples(PerSample f) {
  return std::make_unique<SampleGenerator<PerSample>>(std::move(f));
}

std::unique_ptr<Generator> Pop(const AudioClip& c, float sr) {
  // A bubble: a sine whose pitch jumps up and settles, a quick decay and a tiny click.
  const float d = std::max(c.duration, 0.02f);
  return Samples([=, noise = Noise(c.seed), phase = 0.0f](std::size_t i) mutable {
    const float t = static_cast<float>(i) / sr;
    const float sweep = 1.0f + 0.9f * std::exp(-t / 0.012f);
    phase += kTau * c.frequency * sweep / sr;
    const float body = std::sin(phase) * Pluck(t, 0.002f, d * 0.22f);
    const float click = noise.Next() * std::exp(-t / 0.0015f) * 0.25f;
    return 0.85f * body + click;
  });
}

std::unique_ptr<Generator> Click(const AudioClip& c, float sr) {
  return Samples([=, noise = Noise(c.seed), prev = 0.0f](std::size_t i) mutable {
    const float t = static_cast<float>(i) / sr;
    const float n = noise.Next();
    const float high = n - prev;  // a first difference: bright, thin
    prev = n;
    const float tone = std::sin(kTau * std::max(c.frequency, 1500.0f) * t);
    return (0.5f * high + 0.5f * tone) * std::exp(-t / 0.006f);
  });
}

std::unique_ptr<Generator> Whoosh(const AudioClip& c, float sr) {
  const float d = std::max(c.duration, 0.05f);
  return Samples([=, noise = Noise(c.seed), lp = LowPass()](std::size_t i) mutable {
    const float t = static_cast<float>(i) / sr;
    const float x = t / d;
    const float shape = std::sin(3.14159265f * std::min(x, 1.0f));
    const float cutoff = 350.0f + 2800.0f * shape * shape;
    return 1.6f * lp.Run(noise.Next(), cutoff, sr, 0.9f) * shape;
  });
}

std::unique_ptr<Generator> Chime(const AudioClip& c, float sr) {
  // Bell partials with their own decays: bright at the strike, round as it rings.
  static constexpr float kRatio[] = {1.0f, 2.0f, 2.76f, 5.40f};
  static constexpr float kGain[] = {0.55f, 0.22f, 0.16f, 0.07f};
  const float d = std::max(c.duration, 0.1f);
  return Samples([=](std::size_t i) {
    const float t = static_cast<float>(i) / sr;
    float s = 0;
    for (int k = 0; k < 4; ++k) {
      s += kGain[k] * std::sin(kTau * c.frequency * kRatio[k] * t) *
           Pluck(t, 0.003f, d * 0.35f / (1.0f + k));
    }
    return s;
  });
}

std::unique_ptr<Generator> Squish(const AudioClip& c, float sr) {
  // Wet: low noise whose colour wobbles, over a sinking low tone.
  const float d = std::max(c.duration, 0.05f);
  return Samples([=, noise = Noise(c.seed), lp = LowPass(), phase = 0.0f](std::size_t i) mutable {
    const float t = static_cast<float>(i) / sr;
    const float x = std::min(t / d, 1.0f);
    const float env = std::sin(3.14159265f * std::sqrt(x));
    const float wobble = 0.5f + 0.5f * std::sin(kTau * 23.0f * t);
    const float wet = lp.Run(noise.Next(), 300.0f + 900.0f * wobble, sr, 1.2f);
    phase += kTau * (c.frequency > 0 ? c.frequency : 140.0f) * (1.0f - 0.4f * x) / sr;
    return env * (1.4f * wet + 0.35f * std::sin(phase));
  });
}

std::unique_ptr<Generator> Tone(const AudioClip& c, float sr) {
  return Samples([=](std::size_t i) {
    return 0.6f * std::sin(kTau * c.frequency * static_cast<float>(i) / sr);
  });
}

std::unique_ptr<Generator> WhiteNoise(const AudioClip& c, float) {
  return Samples([noise = Noise(c.seed)](std::size_t) mutable { return 0.3f * noise.Next(); });
}

std::unique_ptr<Generator> MusicLoop(const AudioClip& c, float sr) {
  // A soft mallet melody, one note per beat through `notes`, with a low root every bar; each
  // note dies within its beat so the loop joins seamlessly.
  const std::vector<int> notes = c.notes.empty() ? std::vector<int>{0, 4, 7, 12, 7, 4} : c.notes;
  const float beat = 60.0f / std::clamp(c.tempo, 30.0f, 300.0f);
  const float base = c.frequency > 0 ? c.frequency : 262.0f;
  return Samples([=](std::size_t i) {
    const float t = static_cast<float>(i) / sr;
    const int n = static_cast<int>(t / beat);
    const float tb = t - n * beat;
    const float f =
        base * std::pow(2.0f, notes[static_cast<std::size_t>(n) % notes.size()] / 12.0f);
    const float env = Pluck(tb, 0.004f, beat * 0.28f) * std::min(1.0f, (beat - tb) / 0.02f);
    float s = env * (0.5f * std::sin(kTau * f * tb) +
                     0.12f * std::sin(kTau * f * 4.0f * tb) * std::exp(-tb / 0.03f));
    if (n % 4 == 0) {
      const float benv = Pluck(tb, 0.01f, beat * 0.5f) * std::min(1.0f, (beat - tb) / 0.03f);
      s += 0.3f * benv * std::sin(kTau * base * 0.5f * tb);
    }
    return s;
  });
}

std::unique_ptr<Generator> SoftClick(const AudioClip& c, float sr) {
  // A finger on a soft key: noise through a low-pass that closes as it dies, ~30 ms.
  const float cutoff = c.frequency > 0 ? c.frequency : 1800.0f;
  return Samples([=, noise = Noise(c.seed), lp = LowPass()](std::size_t i) mutable {
    const float t = static_cast<float>(i) / sr;
    const float env = Pluck(t, 0.001f, 0.007f);
    return 2.2f * env * lp.Run(noise.Next(), cutoff * (0.4f + 0.6f * env), sr, 0.8f);
  });
}

std::unique_ptr<Generator> Rise(const AudioClip& c, float sr) {
  // A bright tone gliding up an octave, with a soft fifth above it: "yes!".
  const float d = std::max(c.duration, 0.05f);
  return Samples([=, phase = 0.0f, phase5 = 0.0f](std::size_t i) mutable {
    const float t = static_cast<float>(i) / sr;
    const float x = std::min(t / d, 1.0f);
    const float f = c.frequency * std::pow(2.0f, std::min(x * 1.6f, 1.0f));
    phase += kTau * f / sr;
    phase5 += kTau * f * 1.5f / sr;
    const float env = Pluck(t, 0.006f, d * 0.45f);
    return env *
           (0.6f * std::sin(phase) + 0.18f * std::sin(phase5) + 0.08f * std::sin(2.0f * phase));
  });
}

std::unique_ptr<Generator> Arpeggio(const AudioClip& c, float sr) {
  // Mallet notes struck in turn, each ringing on under the next; the last rings longest.
  const std::vector<int> notes = c.notes.empty() ? std::vector<int>{0, 4, 7, 12} : c.notes;
  const float d = std::max(c.duration, 0.1f);
  const float gap = d * 0.55f / static_cast<float>(notes.size());
  return Samples([=](std::size_t i) {
    const float t = static_cast<float>(i) / sr;
    float s = 0;
    for (std::size_t k = 0; k < notes.size(); ++k) {
      const float tk = t - gap * static_cast<float>(k);
      if (tk < 0) break;
      const float f = c.frequency * std::pow(2.0f, static_cast<float>(notes[k]) / 12.0f);
      const float decay = k + 1 == notes.size() ? d * 0.3f : gap * 1.4f;
      s += Pluck(tk, 0.003f, decay) *
           (0.42f * std::sin(kTau * f * tk) + 0.1f * std::sin(kTau * f * 3.0f * tk));
    }
    return s;
  });
}

std::unique_ptr<Generator> Burst(const AudioClip& c, float sr) {
  // Rubber giving way: a crack of noise and a body whose pitch falls fast, then a few bright
  // sparkle pings.
  const float d = std::max(c.duration, 0.1f);
  static constexpr float kPing[] = {0.09f, 0.15f, 0.22f};
  static constexpr float kPingRatio[] = {6.0f, 7.5f, 9.0f};
  return Samples([=, noise = Noise(c.seed), lp = LowPass(), phase = 0.0f](std::size_t i) mutable {
    const float t = static_cast<float>(i) / sr;
    const float drop = 1.0f + 3.0f * std::exp(-t / 0.015f);
    phase += kTau * c.frequency * drop / sr;
    const float crack = lp.Run(noise.Next(), 5000.0f * std::exp(-t / 0.04f) + 400.0f, sr, 0.5f);
    float s =
        0.9f * crack * Pluck(t, 0.0005f, 0.03f) + 0.5f * std::sin(phase) * Pluck(t, 0.002f, 0.05f);
    for (int k = 0; k < 3; ++k) {
      const float tk = t - kPing[k] * d / 0.5f;
      s += 0.14f * std::sin(kTau * c.frequency * kPingRatio[k] * tk) * Pluck(tk, 0.002f, 0.05f);
    }
    return s;
  });
}

std::unique_ptr<Generator> Thud(const AudioClip& c, float sr) {
  // A dull knock: a low sine falling a little, with a puff of dark noise.
  const float d = std::max(c.duration, 0.05f);
  const float f0 = c.frequency > 0 ? c.frequency : 90.0f;
  return Samples([=, noise = Noise(c.seed), lp = LowPass(), phase = 0.0f](std::size_t i) mutable {
    const float t = static_cast<float>(i) / sr;
    phase += kTau * f0 * (1.0f + 0.6f * std::exp(-t / 0.03f)) / sr;
    const float body = std::sin(phase) * Pluck(t, 0.002f, d * 0.3f);
    const float puff = lp.Run(noise.Next(), 500.0f, sr, 0.4f) * Pluck(t, 0.001f, 0.04f);
    return 0.8f * body + 1.2f * puff;
  });
}

std::unique_ptr<Generator> Bubbles(const AudioClip& c, float sr) {
  // Small pops at random moments and pitches, about a dozen a second; a looping clip, so it
  // bubbles for as long as its source plays.
  const float base = c.frequency > 0 ? c.frequency : 700.0f;
  return Samples([=, noise = Noise(c.seed), next = 0.02f, start = -1.0f, f = base,
                  phase = 0.0f](std::size_t i) mutable {
    const float t = static_cast<float>(i) / sr;
    if (t >= next) {
      start = t;
      f = base * (0.7f + 0.6f * (0.5f + 0.5f * noise.Next()));
      next = t + 0.05f + 0.07f * (0.5f + 0.5f * noise.Next());
      phase = 0;
    }
    float s = 0;
    if (start >= 0) {
      const float tb = t - start;
      phase += kTau * f * (1.0f + 0.8f * std::exp(-tb / 0.01f)) / sr;
      s = std::sin(phase) * Pluck(tb, 0.002f, 0.018f);
    }
    return 0.5f * s;
  });
}

std::unique_ptr<Generator> MakeGenerator(const AudioClip& clip, float sr) {
  switch (clip.synth) {
    case AudioClip::Synth::Pop:
      return Pop(clip, sr);
    case AudioClip::Synth::Click:
      return Click(clip, sr);
    case AudioClip::Synth::Whoosh:
      return Whoosh(clip, sr);
    case AudioClip::Synth::Chime:
      return Chime(clip, sr);
    case AudioClip::Synth::Squish:
      return Squish(clip, sr);
    case AudioClip::Synth::Tone:
      return Tone(clip, sr);
    case AudioClip::Synth::Noise:
      return WhiteNoise(clip, sr);
    case AudioClip::Synth::MusicLoop:
      return MusicLoop(clip, sr);
    case AudioClip::Synth::SoftClick:
      return SoftClick(clip, sr);
    case AudioClip::Synth::Rise:
      return Rise(clip, sr);
    case AudioClip::Synth::Arpeggio:
      return Arpeggio(clip, sr);
    case AudioClip::Synth::Burst:
      return Burst(clip, sr);
    case AudioClip::Synth::Thud:
      return Thud(clip, sr);
    case AudioClip::Synth::Bubbles:
      return Bubbles(clip, sr);
  }
  return nullptr;  // an unknown kind: silence
}

}  // namespace

std::size_t ClipLength(const AudioClip& clip, int sample_rate) {
  const float sr = static_cast<float>(std::max(sample_rate, 8000));
  return static_cast<std::size_t>(std::clamp(clip.duration, 0.005f, 120.0f) * sr);
}

ClipSynthesis::ClipSynthesis(const AudioClip& clip, int sample_rate)
    : sr_(static_cast<float>(std::max(sample_rate, 8000))),
      volume_(clip.volume),
      out_(ClipLength(clip, sample_rate), 0.0f),
      generator_(MakeGenerator(clip, sr_)) {}

ClipSynthesis::~ClipSynthesis() = default;
ClipSynthesis::ClipSynthesis(ClipSynthesis&&) noexcept = default;
ClipSynthesis& ClipSynthesis::operator=(ClipSynthesis&&) noexcept = default;

std::size_t ClipSynthesis::Run(std::size_t budget) {
  const std::size_t n = out_.size();
  std::size_t spent = 0;
  if (stage_ == Stage::kMake) {
    const std::size_t end = done_ + std::min(budget, n - done_);
    if (generator_) generator_->Fill(out_.data(), done_, end);
    spent += end - done_;
    done_ = end;
    if (done_ < n) return spent;
    generator_.reset();
    // Short fades at both ends (a looping clip's ends then meet at silence too).
    const std::size_t fade = std::min<std::size_t>(n / 4, static_cast<std::size_t>(sr_ * 0.003f));
    for (std::size_t i = 0; i < fade; ++i) {
      const float k = static_cast<float>(i) / static_cast<float>(fade);
      out_[i] *= k;
      out_[n - 1 - i] *= k;
    }
    stage_ = Stage::kPeak;
    done_ = 0;
  }
  // The peak and the scaling are a few operations a sample against the synths' dozens, so a
  // budget's worth of work covers several times as many samples of them.
  constexpr std::size_t kCheapSamples = 8;
  const std::size_t cheap = spent < budget ? (budget - spent) * kCheapSamples : 0;
  std::size_t used = 0;
  if (stage_ == Stage::kPeak) {
    const std::size_t end = done_ + std::min(cheap - used, n - done_);
    for (std::size_t i = done_; i < end; ++i) peak_ = std::max(peak_, std::abs(out_[i]));
    used += end - done_;
    done_ = end;
    if (done_ == n) {
      // Every clip peaks at the same level before its own volume applies: clips sound alike
      // in loudness, and none is clipped at volume 1.
      const float level = peak_ > 1e-6f ? kPeak / peak_ : 1.0f;
      gain_ = std::clamp(volume_, 0.0f, 4.0f) * level;
      stage_ = Stage::kScale;
      done_ = 0;
    }
  }
  if (stage_ == Stage::kScale) {
    const std::size_t end = done_ + std::min(cheap - used, n - done_);
    for (std::size_t i = done_; i < end; ++i) out_[i] = std::clamp(out_[i] * gain_, -1.0f, 1.0f);
    used += end - done_;
    done_ = end;
    if (done_ == n) stage_ = Stage::kDone;
  }
  return spent + (used + kCheapSamples - 1) / kCheapSamples;
}

std::vector<float> ClipSynthesis::Take() {
  std::vector<float> out;
  out.swap(out_);
  return out;
}

std::vector<float> SynthesiseClip(const AudioClip& clip, int sample_rate) {
  ClipSynthesis synthesis(clip, sample_rate);
  while (!synthesis.done()) synthesis.Run(std::numeric_limits<std::size_t>::max() / 16);
  return synthesis.Take();
}

}  // namespace tb::frontend
