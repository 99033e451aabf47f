/*
 * Joins the mixer to the page's audio context. sample_rate_ doubles as the started flag: while it
 * is zero, Pull gives silence and the mixer is not given this output.
 */
#include "frontend/web/web_audio_output.h"

#include <emscripten/emscripten.h>

#include <algorithm>

namespace tb::frontend {
namespace {

// clang-format off
EM_JS(void, tb_audio_suspend, (int paused), {
  var ctx = Module.toyboxAudio;
  if (!ctx) return;
  if (paused) {
    ctx.suspend();
  } else {
    ctx.resume();
  }
});
// clang-format on

}  // namespace

WebAudioOutput::WebAudioOutput(AudioMixer& mixer) : mixer_(mixer) {}

WebAudioOutput::~WebAudioOutput() {
  if (sample_rate_) mixer_.SetOutput(nullptr);
}

void WebAudioOutput::Started(int rate) {
  // Later calls are ignored, so the first valid rate holds for the object's life.
  if (rate <= 0 || sample_rate_) return;
  sample_rate_ = rate;
  mixer_.SetOutput(this);
}

void WebAudioOutput::Pull(float* out, int frames) {
  if (!sample_rate_) {
    std::fill(out, out + 2 * frames, 0.0f);
    return;
  }
  mixer_.Mix(out, frames);
}

void WebAudioOutput::SetPaused(bool paused) {
  tb_audio_suspend(paused ? 1 : 0);
}

}  // namespace tb::frontend
