// A Gameplay frame on the largest board (100 bubbles): idle, and with a finger sliding
// across the bubbles, one bubble a frame, each popping (sound, confetti copy, punch tween).
#include <benchmark/benchmark.h>

#include <climits>
#include <vector>

#include "engine/camera.h"
#include "engine/engine_components.h"
#include "engine/prefs.h"
#include "engine/render.h"
#include "engine/system_services.h"
#include "modes/popit/fidget_manager.h"
#include "modes/popit/game_manager.h"
#include "modes/popit/pop_down2.h"
#include "support/shared_content.h"

namespace {

constexpr float kStep = 1.0f / 60.0f;
constexpr int kBoard = 45;  // the ten-by-ten square

struct PopitBench {
  tb::MemoryPrefsStore store;
  tb::Prefs prefs{store};
  tb::HeadlessSystem system;
  tb::World world;
  toybox::FidgetManager* bubbles = nullptr;
  std::vector<glm::vec2> points;

  PopitBench() {
    world.log().SetStderr(false);
    world.SetPrefs(&prefs);
    world.SetSystem(&system);
    tb::InstallEngine(world);
    prefs.SetInt("Fidget", kBoard);
    prefs.SetInt("Tutorial", 2);
    tb::testing::StartOnSharedContent(world, "Gameplay");
    world.Step(kStep);
    toybox::GameManager::instance(world)->setColor(0);  // straight to the pop-it view
    world.Step(kStep);
    world.Step(kStep);
    bubbles = toybox::FidgetManager::instance(world);
    tb::Camera* cam = tb::Camera::Main(world);
    for (const auto& b : bubbles->fidgetBubble) {
      const glm::vec3 s = cam->WorldToScreenPoint(b->transform().position());
      points.emplace_back(s.x, s.y);
    }
  }

  // Raises every bubble again; the finish never starts, so the board stays in play.
  void Rearm() {
    bubbles->totalBubbles = INT_MAX;
    for (const auto& b : bubbles->fidgetBubble) {
      auto* pop = b->GetComponent<toybox::PopDown2>();
      pop->oneTime = false;
      pop->singleTouch = false;
      b->GetComponent<tb::MeshRenderer>()->SetEnabled(true);
    }
  }
};

void BM_GameplayFrameIdle(benchmark::State& state) {
  PopitBench b;
  for (auto _ : state) b.world.Step(kStep);
}
BENCHMARK(BM_GameplayFrameIdle);

void BM_GameplayFrameSlidingAcross100Bubbles(benchmark::State& state) {
  PopitBench b;
  if (b.points.size() != 100) {
    state.SkipWithError("the largest board does not have 100 bubbles");
    return;
  }
  b.Rearm();
  b.world.input().PushDown(b.points[0]);
  b.world.Step(kStep);
  std::size_t next = 1;
  for (auto _ : state) {
    if (next == b.points.size()) {
      state.PauseTiming();
      b.Rearm();
      next = 0;
      state.ResumeTiming();
    }
    b.world.input().PushMove(b.points[next++]);
    b.world.Step(kStep);
  }
  state.counters["pops"] = static_cast<double>(b.system.vibrations);
}
BENCHMARK(BM_GameplayFrameSlidingAcross100Bubbles);

}  // namespace
