// Loading scenes: the frame that builds Gameplay and headless start-up to the first frame.
//
// The Gameplay load frame arrives from the loading screen, which reads the scene it leads to
// while its bar fills and then builds its objects ahead, a slice a frame (here the bar's
// 6.7 s of frames are played at the fixed step, each waiting for the read first). Beside it,
// the same frame when the file is read a slice a frame on the frame's own thread (as the
// browser build, which has no threads, reads it) and then built ahead, when the scene was
// only read ahead, not built (the frame builds it), and
// when nothing was read ahead (the frame reads, checks and builds the file). Each reports the
// loading frames before it too: their mean and the largest (`loading_mean_ms`,
// `loading_max_ms`). Start-up is what `toybox --headless --frames 1` does before it exits:
// open the session on the repository's content, load the first scene, play a frame.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "cli/options.h"
#include "engine/content.h"
#include "engine/engine_components.h"
#include "engine/prefs.h"
#include "engine/registry.h"
#include "engine/system_services.h"
#include "engine/ui.h"
#include "engine/world.h"
#include "register_game.h"
#include "runtime/session.h"

namespace {

constexpr float kStep = 1.0f / 60.0f;

// What the loading screen does before the load (kSliced: read a slice a frame on the frame's
// own thread, as without threads, then built ahead).
enum class Ahead { kNothing, kRead, kBuilt, kSliced };

// The content, with reads and builds ahead passed on or dropped.
class Source : public tb::SceneSource {
 public:
  Source(tb::Content& content, Ahead ahead) : content_(content), ahead_(ahead) {}
  const std::vector<std::string>& SceneNames() const override { return content_.SceneNames(); }
  bool Prepare(int position, std::string* error) override {
    return content_.Prepare(position, error);
  }
  void ReadAhead(int position) override {
    if (ahead_ != Ahead::kNothing) content_.ReadAhead(position);
  }
  bool BuildAhead(tb::World& world, int position) override {
    return (ahead_ != Ahead::kBuilt && ahead_ != Ahead::kSliced) ||
           content_.BuildAhead(world, position);
  }
  void Instantiate(tb::World& world, int position) override {
    content_.Instantiate(world, position);
  }
  tb::GameObject* InstantiateTemplate(tb::World& world, std::string_view name,
                                      tb::GameObject* parent,
                                      const std::function<void(tb::GameObject&)>& place) override {
    return content_.InstantiateTemplate(world, name, parent, place);
  }

 private:
  tb::Content& content_;
  Ahead ahead_;
};

const tb::ComponentRegistry& Registry() {
  static const tb::ComponentRegistry* registry = [] {
    auto* r = new tb::ComponentRegistry;
    toybox::RegisterGame(*r);
    return r;
  }();
  return *registry;
}

struct LoadFrames {
  double load = -1;        // seconds of the frame that swaps the loading screen for Gameplay
  double loading_sum = 0;  // of the loading screen's frames before it
  double loading_max = 0;
  int loading_frames = 0;
};

// The frames from the loading screen's arrival to Gameplay's, in a fresh world and a fresh
// content (so nothing was read before).
LoadFrames GameplayLoadFrames(Ahead ahead) {
  LoadFrames out;
  tb::MemoryPrefsStore store;
  tb::Prefs prefs{store};
  tb::HeadlessSystem system;
  tb::World world;
  world.log().SetStderr(false);
  world.SetRegistry(&Registry());
  world.SetPrefs(&prefs);
  world.SetSystem(&system);
  tb::InstallUi(world);
  tb::InstallEngine(world);
  std::string err;
  auto content = tb::Content::Load(std::string(TOYBOX_SOURCE_DIR) + "/content", Registry(), &err);
  if (!content) return out;
  content->SetReadAheadOnThreads(ahead != Ahead::kSliced);
  Source source(*content, ahead);
  world.SetSceneSource(&source);
  prefs.SetString("sceneName", "Gameplay");
  const int gameplay = world.ScenePosition("Gameplay");
  world.LoadSceneNow(world.ScenePosition("FakeLoading"));
  for (int frame = 0; frame < 1000; ++frame) {
    while (ahead != Ahead::kSliced && content->ReadingAhead(gameplay))
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    const auto t0 = std::chrono::steady_clock::now();
    world.Step(kStep);
    const auto t1 = std::chrono::steady_clock::now();
    const double seconds = std::chrono::duration<double>(t1 - t0).count();
    if (world.active_scene_position() == gameplay) {
      out.load = seconds;
      return out;
    }
    out.loading_sum += seconds;
    out.loading_max = std::max(out.loading_max, seconds);
    ++out.loading_frames;
  }
  return out;
}

void GameplayLoad(benchmark::State& state, Ahead ahead) {
  double loading_sum = 0, loading_max = 0;
  int loading_frames = 0;
  for (auto _ : state) {
    const LoadFrames f = GameplayLoadFrames(ahead);
    if (f.load < 0) {
      state.SkipWithError("the loading screen never opened Gameplay");
      return;
    }
    state.SetIterationTime(f.load);
    loading_sum += f.loading_sum;
    loading_max = std::max(loading_max, f.loading_max);
    loading_frames += f.loading_frames;
  }
  state.counters["loading_mean_ms"] = 1e3 * loading_sum / std::max(loading_frames, 1);
  state.counters["loading_max_ms"] = 1e3 * loading_max;
}

// Loads per run: the frame is short, the set-up around it (the content read, the loading
// screen's frames) is not, so the count is fixed rather than grown to a time.
constexpr int kLoads = 100;

// With --benchmark_repetitions, the best repetition beside the mean and median: on a machine
// busy with other work the frame's spread is wide, and the best is the code's own cost.
double Fastest(const std::vector<double>& v) {
  return *std::min_element(v.begin(), v.end());
}

void BM_GameplayLoadFrameFromTheLoadingScreen(benchmark::State& state) {
  GameplayLoad(state, Ahead::kBuilt);
}
BENCHMARK(BM_GameplayLoadFrameFromTheLoadingScreen)
    ->UseManualTime()
    ->Iterations(kLoads)
    ->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("min", Fastest);

void BM_GameplayLoadFrameReadInSlicesWithoutThreads(benchmark::State& state) {
  GameplayLoad(state, Ahead::kSliced);
}
BENCHMARK(BM_GameplayLoadFrameReadInSlicesWithoutThreads)
    ->UseManualTime()
    ->Iterations(kLoads)
    ->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("min", Fastest);

void BM_GameplayLoadFrameReadAheadNotBuilt(benchmark::State& state) {
  GameplayLoad(state, Ahead::kRead);
}
BENCHMARK(BM_GameplayLoadFrameReadAheadNotBuilt)
    ->UseManualTime()
    ->Iterations(kLoads)
    ->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("min", Fastest);

void BM_GameplayLoadFrameNotReadAhead(benchmark::State& state) {
  GameplayLoad(state, Ahead::kNothing);
}
BENCHMARK(BM_GameplayLoadFrameNotReadAhead)
    ->UseManualTime()
    ->Iterations(kLoads)
    ->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("min", Fastest);

void BM_HeadlessStartUpToFirstFrame(benchmark::State& state) {
  const std::vector<std::string> args = {
      "--headless", "--frames",  "1",
      "--prefs=",   "--content", std::string(TOYBOX_SOURCE_DIR) + "/content"};
  const auto parsed = toybox::cli::ParseOptions(args, toybox::cli::Defaults::FromEnvironment());
  if (!parsed.options) {
    state.SkipWithError(parsed.error.c_str());
    return;
  }
  for (auto _ : state) {
    toybox::runtime::Session::Setup setup;
    setup.register_types = toybox::RegisterGame;
    std::string error;
    auto session = toybox::runtime::Session::Open(*parsed.options, {}, setup, &error);
    if (!session || !session->Start(&error) || !session->Frame(parsed.options->step, &error)) {
      state.SkipWithError(error.c_str());
      return;
    }
    state.PauseTiming();
    session.reset();  // the exit is not start-up (and waits for reads ahead)
    state.ResumeTiming();
  }
}
BENCHMARK(BM_HeadlessStartUpToFirstFrame)->Unit(benchmark::kMillisecond);

}  // namespace
