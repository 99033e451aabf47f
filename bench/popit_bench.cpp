// A Gameplay frame on the largest board (100 bubbles): idle, and with a finger sliding
// across the bubbles, one bubble a frame, each popping (sound, confetti copy, punch tween).
// Both report the mean and the 99th percentile of the frames they timed ("mean_us",
// "p99_us"): the idle frame is the yardstick the popping frames stand beside.
// BM_GameplayFrameIdleBubbles/N: the same idle frame with the board grown to N bubbles
// (copies of its own, in rows below it), to see how a frame grows with a board; N = 100 is
// the board as it is. Goal: 1,600 bubbles within 40 us.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <ctime>
#include <vector>

#include "engine/camera.h"
#include "engine/engine_components.h"
#include "engine/physics.h"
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

  explicit PopitBench(std::size_t grow_to = 0) {
    world.log().SetStderr(false);
    world.SetPrefs(&prefs);
    world.SetSystem(&system);
    tb::InstallEngine(world);
    prefs.SetInt("Fidget", kBoard);
    prefs.SetInt("Tutorial", 2);
    tb::testing::StartOnSharedContent(world, "Gameplay");
    world.Step(kStep);
    toybox::GameManager::instance(world)->setColor(0);  // straight to the pop-it view
    // Two seconds for the board to come to rest: the frames measured are those of play.
    for (int i = 0; i < 120; ++i) world.Step(kStep);
    bubbles = toybox::FidgetManager::instance(world);
    if (grow_to > 0) {
      Grow(grow_to);
      for (int i = 0; i < 30; ++i) world.Step(kStep);
    }
    tb::Camera* cam = tb::Camera::Main(world);
    for (const auto& b : bubbles->fidgetBubble) {
      const glm::vec3 s = cam->WorldToScreenPoint(b->transform().position());
      points.emplace_back(s.x, s.y);
    }
  }

  // Adds copies of the first bubble, in rows of the board's width below it, until there are
  // `count`: each with its mesh, material, collider and popping, as the board's own are.
  void Grow(std::size_t count) {
    if (bubbles == nullptr || bubbles->fidgetBubble.size() >= count) return;
    tb::GameObject& first = *bubbles->fidgetBubble.front().get();
    tb::Transform* parent = first.transform().parent();
    const auto* filter = first.GetComponent<tb::MeshFilter>();
    const auto* renderer = first.GetComponent<tb::MeshRenderer>();
    const auto* sphere = first.GetComponent<tb::SphereCollider>();
    const auto* pop = first.GetComponent<toybox::PopDown2>();
    const glm::vec3 origin = first.transform().local_position();
    const float pitch = 0.72f;
    const std::size_t row = 40;
    for (std::size_t i = bubbles->fidgetBubble.size(); i < count; ++i) {
      tb::GameObject& o = world.CreateObject("Bubble_copy", parent ? &parent->object() : nullptr);
      o.transform().SetLocalPosition(origin + glm::vec3(pitch * static_cast<float>(i % row),
                                                        -pitch * static_cast<float>(i / row), 0));
      o.transform().SetLocalScale(first.transform().local_scale());
      o.AddComponent<tb::MeshFilter>()->mesh = filter->mesh;
      o.AddComponent<tb::MeshRenderer>()->materials = renderer->materials;
      o.AddComponent<tb::SphereCollider>()->radius = sphere->radius;
      o.AddComponent<toybox::PopDown2>()->confetiParticles = pop->confetiParticles;
      bubbles->fidgetBubble.emplace_back(&o);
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

// Frame times of a run, for the mean and the tail: wall time ("mean_us", "p99_us") and the
// thread's processor time ("cpu_mean_us", "cpu_p99_us"), which a busy machine disturbs less.
class FrameTimes {
 public:
  void Step(tb::World& world) {
    const auto t0 = std::chrono::steady_clock::now();
    const double c0 = ThreadMicros();
    world.Step(kStep);
    cpu_.push_back(ThreadMicros() - c0);
    wall_.push_back(
        std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
  }
  void Report(benchmark::State& state) {
    Put(state, wall_, "mean_us", "p99_us");
    Put(state, cpu_, "cpu_mean_us", "cpu_p99_us");
  }

 private:
  static double ThreadMicros() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e6 + static_cast<double>(ts.tv_nsec) / 1e3;
  }
  static void Put(benchmark::State& state, std::vector<double>& times, const char* mean,
                  const char* p99) {
    if (times.empty()) return;
    double sum = 0;
    for (double t : times) sum += t;
    std::sort(times.begin(), times.end());
    state.counters[mean] = sum / static_cast<double>(times.size());
    state.counters[p99] = times[std::min(times.size() - 1, times.size() * 99 / 100)];
  }
  std::vector<double> wall_, cpu_;
};

void BM_GameplayFrameIdle(benchmark::State& state) {
  PopitBench b;
  FrameTimes times;
  for (auto _ : state) times.Step(b.world);
  times.Report(state);
}
BENCHMARK(BM_GameplayFrameIdle);

void BM_GameplayFrameIdleBubbles(benchmark::State& state) {
  PopitBench b(static_cast<std::size_t>(state.range(0)));
  FrameTimes times;
  for (auto _ : state) times.Step(b.world);
  times.Report(state);
  state.counters["bubbles"] = static_cast<double>(b.bubbles->fidgetBubble.size());
}
BENCHMARK(BM_GameplayFrameIdleBubbles)->Arg(100)->Arg(784)->Arg(1600);

void BM_GameplayFrameSlidingAcross100Bubbles(benchmark::State& state) {
  PopitBench b;
  if (b.points.size() != 100) {
    state.SkipWithError("the largest board does not have 100 bubbles");
    return;
  }
  b.Rearm();
  b.world.input().PushDown(b.points[0]);
  b.world.Step(kStep);
  FrameTimes times;
  std::size_t next = 1;
  for (auto _ : state) {
    if (next == b.points.size()) {
      state.PauseTiming();
      b.Rearm();
      next = 0;
      state.ResumeTiming();
    }
    b.world.input().PushMove(b.points[next++]);
    times.Step(b.world);
  }
  times.Report(state);
  state.counters["pops"] = static_cast<double>(b.system.vibrations);
}
BENCHMARK(BM_GameplayFrameSlidingAcross100Bubbles);

}  // namespace
