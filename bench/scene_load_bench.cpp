// Loading scenes: the frame that builds Gameplay and headless start-up to the first frame.
//
// The Gameplay load frame arrives from the loading screen, which reads the scene it leads to
// while its bar fills (here the bar's 6.7 s are stood in for by waiting for that read); the
// yardstick beside it is the same frame when nothing read the scene ahead, so the frame reads
// and checks the file too. Start-up is what `toybox --headless --frames 1` does before it
// exits: open the session on the repository's content, load the first scene, play a frame.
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

// The content, with reads ahead passed on or dropped.
class Source : public tb::SceneSource {
 public:
  Source(tb::Content& content, bool read_ahead) : content_(content), read_ahead_(read_ahead) {}
  const std::vector<std::string>& SceneNames() const override { return content_.SceneNames(); }
  bool Prepare(int position, std::string* error) override {
    return content_.Prepare(position, error);
  }
  void ReadAhead(int position) override {
    if (read_ahead_) content_.ReadAhead(position);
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
  bool read_ahead_;
};

const tb::ComponentRegistry& Registry() {
  static const tb::ComponentRegistry* registry = [] {
    auto* r = new tb::ComponentRegistry;
    toybox::RegisterGame(*r);
    return r;
  }();
  return *registry;
}

// Seconds of the frame that swaps the loading screen for Gameplay, in a fresh world and a
// fresh content (so nothing was read before).
double GameplayLoadFrame(bool read_ahead) {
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
  if (!content) return -1;
  Source source(*content, read_ahead);
  world.SetSceneSource(&source);
  prefs.SetString("sceneName", "Gameplay");
  const int gameplay = world.ScenePosition("Gameplay");
  world.LoadSceneNow(world.ScenePosition("FakeLoading"));
  for (int frame = 0; frame < 1000; ++frame) {
    while (content->ReadingAhead(gameplay))
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    const auto t0 = std::chrono::steady_clock::now();
    world.Step(kStep);
    const auto t1 = std::chrono::steady_clock::now();
    if (world.active_scene_position() == gameplay)
      return std::chrono::duration<double>(t1 - t0).count();
  }
  return -1;
}

void GameplayLoad(benchmark::State& state, bool read_ahead) {
  for (auto _ : state) {
    const double seconds = GameplayLoadFrame(read_ahead);
    if (seconds < 0) {
      state.SkipWithError("the loading screen never opened Gameplay");
      return;
    }
    state.SetIterationTime(seconds);
  }
}

// With --benchmark_repetitions, the best repetition beside the mean and median: on a machine
// busy with other work the frame's spread is wide, and the best is the code's own cost.
double Fastest(const std::vector<double>& v) {
  return *std::min_element(v.begin(), v.end());
}

void BM_GameplayLoadFrameFromTheLoadingScreen(benchmark::State& state) {
  GameplayLoad(state, true);
}
BENCHMARK(BM_GameplayLoadFrameFromTheLoadingScreen)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("min", Fastest);

void BM_GameplayLoadFrameNotReadAhead(benchmark::State& state) {
  GameplayLoad(state, false);
}
BENCHMARK(BM_GameplayLoadFrameNotReadAhead)
    ->UseManualTime()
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
