// Making the content's 8-second music loop: whole, as the mixer once did in the frame that
// first played it, and one slice of the synthesis ahead of use that a frame now does
// (AudioMixer::kAheadPerSync samples' worth). The slice is what a frame pays; whole is what
// the frame that starts the music would pay without it.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "engine/assets.h"
#include "engine/registry.h"
#include "frontend/audio/audio_mixer.h"
#include "frontend/audio/clip_synth.h"
#include "register_game.h"

namespace {

const tb::AudioClip& Music() {
  static const std::shared_ptr<const tb::AssetLibrary> library = [] {
    tb::ComponentRegistry registry;
    toybox::RegisterGame(registry);
    std::string error;
    auto lib =
        tb::AssetLibrary::LoadRoot(std::string(TOYBOX_SOURCE_DIR) + "/content", &registry, &error);
    if (!lib) std::abort();
    return lib;
  }();
  return library->clips.at("music");
}

void BM_MusicLoopWhole(benchmark::State& state) {
  const tb::AudioClip& music = Music();
  for (auto _ : state) {
    std::vector<float> samples = tb::frontend::SynthesiseClip(music, 48000);
    benchmark::DoNotOptimize(samples.data());
  }
}
BENCHMARK(BM_MusicLoopWhole)->Unit(benchmark::kMillisecond);

void BM_MusicLoopSliceAhead(benchmark::State& state) {
  const tb::AudioClip& music = Music();
  auto synthesis = std::make_unique<tb::frontend::ClipSynthesis>(music, 48000);
  for (auto _ : state) {
    synthesis->Run(tb::frontend::AudioMixer::kAheadPerSync);
    if (synthesis->done()) {
      state.PauseTiming();
      synthesis = std::make_unique<tb::frontend::ClipSynthesis>(music, 48000);
      state.ResumeTiming();
    }
  }
}
BENCHMARK(BM_MusicLoopSliceAhead)->Unit(benchmark::kMillisecond);

}  // namespace
