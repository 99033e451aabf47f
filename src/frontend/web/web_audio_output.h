// The mixer's output in the browser: Web Audio. Browsers start sound only from a touch or a
// click, so the page makes its AudioContext on the first one (index.html) and tells the game
// its sample rate; from then on a script processor pulls stereo frames from the mixer on the
// page's one thread, so no lock is needed. Paused (the page hidden, a full-screen ad) means
// the context is suspended.
#pragma once

#include "frontend/audio/audio_mixer.h"

namespace tb::frontend {

class WebAudioOutput final : public AudioOutput {
 public:
  explicit WebAudioOutput(AudioMixer& mixer);
  ~WebAudioOutput() override;
  WebAudioOutput(const WebAudioOutput&) = delete;
  WebAudioOutput& operator=(const WebAudioOutput&) = delete;

  int sample_rate() const override { return sample_rate_; }
  void SetPaused(bool paused) override;

  // The page's calls (page_main.cpp exports them): the context runs at `rate`; fill `out`
  // with `frames` stereo frames, interleaved.
  void Started(int rate);
  void Pull(float* out, int frames);

 private:
  AudioMixer& mixer_;
  int sample_rate_ = 0;
};

}  // namespace tb::frontend
