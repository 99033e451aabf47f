// Drawing one frame at 720 x 1280: every scene through the software renderer (what headless
// screenshots and the window both use), and the pop-it scene through the window's whole
// path (draw, upload, letterboxed copy, present, without waiting for vsync). The window
// benchmark opens a real SDL window; with no display it uses SDL's offscreen video driver.
// Pop-it is drawn as a player first meets it (the first board's puzzle) and in its pop-it
// view, where the 3D board shows its bubbles: the first board's 32 and the largest's 100.
// A scene at rest replays its still meshes (SoftwareTarget::SetRetain); SoftwareRedraw
// draws every mesh afresh, as the frames where everything moves do.
//
// BM_WindowPlay plays a scripted 8 s (480 frames at 60 Hz) in the real window (360 x 640
// points, as the window's end-to-end test has it, and 720 x 1280) with each renderer, the GPU one
// and the software one it replaces, in the same run: a finger sweeping the largest pop-it board (10
// x 10 bubbles) while they pop, slicing fruit, and pressing into a slime. Per window frame (a world
// step and a present, as the window's loop does) it counts: main_cpu_ms (this thread's CPU;
// step_cpu_ms of it the world's step, the rest drawing and presenting), process_cpu_ms (every
// thread's, the GL driver's rasteriser threads included), p99_ms (the frame time's 99th percentile;
// the reported time is its mean) and, GPU only, draw_calls, layers (screens' worth of pixels
// covered by the draws' bounds and the copy out of the offscreen frame: overdraw), upload_kb
// (vertices, indices and pixels sent) and direct_share (frames drawn straight into the window). Run
// it under Xvfb for a window on Mesa:
//   xvfb-run -a ./toybox_bench --benchmark_filter=WindowPlay
// TOYBOX_BENCH_LOOK=DIR also writes each play's window at its 200th frame, and the GPU
// frame's draws, into DIR (Look).
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/content.h"
#include "engine/engine_components.h"
#include "engine/prefs.h"
#include "engine/registry.h"
#include "engine/system_services.h"
#include "engine/world.h"
#include "frontend/render/nearest_copy.h"
#include "frontend/render/procedural_art.h"
#include "frontend/render/scene_renderer.h"
#include "frontend/sdl/window.h"
#include "modes/popit/game_manager.h"
#include "register_game.h"

namespace {

// A pop-it board in its pop-it view (its colour picked), or its puzzle when kPuzzle.
constexpr int kPuzzle = -1;

struct Shot {
  std::string scene;
  int popit_board = kPuzzle;  // with scene "Gameplay": the board in its pop-it view
  bool tap_to_start = false;  // a tap in the middle first (fruit's "Tap to start")
};

// A world playing the repository's content from one scene, settled for a second.
struct SceneWorld {
  explicit SceneWorld(const Shot& shot) {
    toybox::RegisterGame(registry);
    world.SetRegistry(&registry);
    world.SetPrefs(&prefs);
    world.SetSystem(&system);
    world.log().SetStderr(false);
    tb::InstallEngine(world);
    std::string err;
    content = tb::Content::Load(std::string(TOYBOX_SOURCE_DIR) + "/content", registry, &err);
    if (!content) return;
    world.SetSceneSource(content.get());
    const int position = world.ScenePosition(shot.scene);
    if (position < 0) return;
    if (shot.popit_board != kPuzzle) {
      prefs.SetInt("Fidget", shot.popit_board);
      prefs.SetInt("Tutorial", 2);  // done: no hints over the board
    }
    world.LoadSceneNow(position);
    world.Step(1.0f / 60.0f);
    if (shot.popit_board != kPuzzle) {
      toybox::GameManager* game = toybox::GameManager::instance(world);
      if (!game) return;
      game->setColor(0);  // straight to the pop-it view
    }
    if (shot.tap_to_start) {
      world.input().PushDown({360.0f, 640.0f});
      world.Step(1.0f / 60.0f);
      world.input().PushUp({360.0f, 640.0f});
    }
    for (int i = 0; i < 60; ++i) world.Step(1.0f / 60.0f);
    ok = true;
  }
  tb::ComponentRegistry registry;
  tb::MemoryPrefsStore store;
  tb::Prefs prefs{store};
  tb::HeadlessSystem system;
  tb::World world;
  std::unique_ptr<tb::Content> content;
  bool ok = false;
};

void DrawFrames(benchmark::State& state, const Shot& shot, bool retain) {
  SceneWorld s(shot);
  if (!s.ok) {
    state.SkipWithError("scene did not load");
    return;
  }
  tb::frontend::SceneRenderer renderer;
  renderer.SetRetainMeshes(retain);
  tb::frontend::Framebuffer frame(s.world.screen().width, s.world.screen().height);
  renderer.Draw(s.world, frame);  // pictures and glyphs made once, as in play
  for (auto _ : state) {
    renderer.Draw(s.world, frame);
    benchmark::DoNotOptimize(frame.pixels().data());
  }
}

void BM_SoftwareFrame(benchmark::State& state, const Shot& shot) {
  DrawFrames(state, shot, true);
}

void BM_SoftwareRedraw(benchmark::State& state, const Shot& shot) {
  DrawFrames(state, shot, false);
}

void BM_WindowFrame(benchmark::State& state, const Shot& shot) {
  if (!std::getenv("DISPLAY")) SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
  // The frame's own cost, not the wait for the display's refresh.
  SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    state.SkipWithError(SDL_GetError());
    return;
  }
  {
    SceneWorld s(shot);
    std::string err;
    tb::frontend::WindowOptions options;
    options.renderer = tb::frontend::WindowOptions::Renderer::kSoftware;
    auto window = tb::frontend::Window::Open(options, &err);
    if (!s.ok || !window) {
      state.SkipWithError(s.ok ? err.c_str() : "scene did not load");
    } else {
      window->Present(s.world);
      for (auto _ : state) window->Present(s.world);
    }
  }
  SDL_Quit();
}

double Seconds(clockid_t clock) {
  timespec ts{};
  clock_gettime(clock, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// Where the finger is at frame `i` of a play.
using Finger = glm::vec2 (*)(int i);

// Sweeps the board row by row, down and back up, a row in a quarter of a second.
glm::vec2 SweepBoard(int i) {
  constexpr int kRowFrames = 15, kRows = 10;
  const int row = (i / kRowFrames) % (2 * kRows);
  const int r = row < kRows ? row : 2 * kRows - 1 - row;
  float f = static_cast<float>(i % kRowFrames) / kRowFrames;
  if (r % 2) f = 1.0f - f;
  return {140.0f + 440.0f * f, 270.0f + 48.0f * static_cast<float>(r)};
}

// Slices back and forth across the middle of the screen, a stroke in half a second.
glm::vec2 SliceFruit(int i) {
  constexpr int kStroke = 30;
  float f = static_cast<float>(i % kStroke) / kStroke;
  if ((i / kStroke) % 2) f = 1.0f - f;
  return {80.0f + 560.0f * f, 520.0f + 240.0f * f};
}

// Presses into the slime and circles there.
glm::vec2 SquishSlime(int i) {
  const float a = static_cast<float>(i) * 0.12f;
  return {360.0f + 90.0f * std::cos(a), 700.0f + 70.0f * std::sin(a)};
}

// With TOYBOX_BENCH_LOOK=DIR, each play writes what its window shows at this frame into DIR
// (NAME.png) and, on the GPU, that frame's draws (NAME.txt: GlesTarget::DescribeLastFrame).
constexpr int kLookFrame = 200;

void Look(tb::frontend::Window& window, const std::string& dir, const Shot& shot, bool gpu,
          int width) {
  std::string name = dir + "/" + shot.scene;
  if (shot.popit_board != kPuzzle) name += "_board" + std::to_string(shot.popit_board);
  name += std::string(gpu ? "_gpu_" : "_software_") + std::to_string(width);
  std::string err;
  if (!window.Capture(name + ".png", &err)) std::fprintf(stderr, "no capture: %s\n", err.c_str());
  if (!window.gpu()) return;
  if (std::FILE* f = std::fopen((name + ".txt").c_str(), "w")) {
    const std::string draws = window.gpu()->DescribeLastFrame();
    std::fwrite(draws.data(), 1, draws.size(), f);
    std::fclose(f);
  }
}

void BM_WindowPlay(benchmark::State& state, const Shot& shot, Finger finger, bool gpu) {
  const char* look_dir = std::getenv("TOYBOX_BENCH_LOOK");
  if (!std::getenv("DISPLAY")) SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
  SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    state.SkipWithError(SDL_GetError());
    return;
  }
  {
    SceneWorld s(shot);
    std::string err;
    tb::frontend::WindowOptions options;
    options.renderer = gpu ? tb::frontend::WindowOptions::Renderer::kGpu
                           : tb::frontend::WindowOptions::Renderer::kSoftware;
    options.width = static_cast<int>(state.range(0));  // points; the picture fills it
    options.height = options.width * 16 / 9;
    auto window = tb::frontend::Window::Open(options, &err);
    if (!s.ok || !window) {
      state.SkipWithError(s.ok ? err.c_str() : "scene did not load");
    } else {
      SDL_GL_SetSwapInterval(0);  // the frame's own cost, not the wait for the display
      window->Present(s.world);
      std::vector<double> frames;
      double thread_cpu = 0, process_cpu = 0, calls = 0, uploads = 0, damaged = 0;
      double step_cpu = 0;  // of thread_cpu, the world's own frame
      double layers = 0, bytes = 0, direct = 0, grounds = 0, laid = 0;
      int i = 0;
      s.world.input().PushDown(finger(0));
      for (auto _ : state) {
        const double wall0 = Seconds(CLOCK_MONOTONIC);
        const double thread0 = Seconds(CLOCK_THREAD_CPUTIME_ID);
        const double process0 = Seconds(CLOCK_PROCESS_CPUTIME_ID);
        s.world.input().PushMove(finger(++i));
        s.world.Step(1.0f / 60.0f);
        step_cpu += Seconds(CLOCK_THREAD_CPUTIME_ID) - thread0;
        window->PumpEvents(s.world);
        window->Present(s.world);
        const double wall = Seconds(CLOCK_MONOTONIC) - wall0;
        thread_cpu += Seconds(CLOCK_THREAD_CPUTIME_ID) - thread0;
        process_cpu += Seconds(CLOCK_PROCESS_CPUTIME_ID) - process0;
        if (window->gpu()) {
          calls += static_cast<double>(window->gpu()->draw_calls());
          uploads += static_cast<double>(window->gpu()->uploads());
          layers += window->gpu()->layers();
          bytes += static_cast<double>(window->gpu()->bytes_uploaded());
          direct += window->gpu()->drawn_direct() ? 1.0 : 0.0;
          grounds += static_cast<double>(window->gpu()->grounds_split());
          laid += window->gpu()->interface_from_layer() ? 1.0 : 0.0;
          damaged += window->gpu()->redrawn_share();
        }
        if (look_dir && i == kLookFrame) Look(*window, look_dir, shot, gpu, options.width);
        frames.push_back(wall);
        state.SetIterationTime(wall);
      }
      const double n = std::max<double>(1.0, static_cast<double>(frames.size()));
      std::sort(frames.begin(), frames.end());
      const std::size_t p99 = std::min(frames.size() - 1, frames.size() * 99 / 100);
      state.counters["main_cpu_ms"] = thread_cpu / n * 1e3;
      state.counters["step_cpu_ms"] = step_cpu / n * 1e3;
      state.counters["process_cpu_ms"] = process_cpu / n * 1e3;
      state.counters["p99_ms"] = frames.empty() ? 0.0 : frames[p99] * 1e3;
      state.counters["draw_calls"] = calls / n;
      state.counters["uploads"] = uploads / n;
      state.counters["redrawn_share"] = damaged / n;
      state.counters["layers"] = layers / n;
      state.counters["upload_kb"] = bytes / n / 1024.0;
      state.counters["direct_share"] = direct / n;
      state.counters["grounds_split"] = grounds / n;
      state.counters["interface_laid"] = laid / n;
    }
  }
  SDL_Quit();
}

// What the GPU target pays, once, to sample pop-it's background of soft dots (128 texels a
// side) at the nearest texel: weighing up its steps and making the copy four times larger.
void BM_NearestCopy(benchmark::State& state) {
  tb::Texture dots;
  dots.kind = tb::Texture::Kind::Dots;
  dots.size = {128, 128};
  dots.color = {0.99f, 0.86f, 0.93f, 1.0f};
  dots.color2 = {1.0f, 0.94f, 0.97f, 1.0f};
  dots.cells = 6;
  const tb::frontend::Bitmap picture = tb::frontend::DrawTexture(dots);
  for (auto _ : state) {
    const tb::frontend::TexelSteps steps = tb::frontend::StepsOf(picture);
    const int k =
        tb::frontend::NearestScale(steps, picture.width, picture.height, 6, {512 * 512, 4096});
    tb::frontend::Bitmap copy = tb::frontend::EnlargeForNearest(picture, k, true);
    benchmark::DoNotOptimize(copy.pixels.data());
  }
}
BENCHMARK(BM_NearestCopy)->Unit(benchmark::kMillisecond);

// What a scene's first frame pays to make its pictures and text, from nothing (a new renderer
// each time; a content picture's file is decoded once, in the first iteration, and kept with
// its asset, as in play): the sprites at the sizes they show, the pictures they resample, the
// glyphs. The browser's load frames were mostly this.
void BM_FirstFrameArt(benchmark::State& state, const Shot& shot) {
  SceneWorld s(shot);
  if (!s.ok) {
    state.SkipWithError("scene did not load");
    return;
  }
  for (auto _ : state) {
    tb::frontend::SceneRenderer renderer;
    renderer.Prepare(s.world);
  }
}

const bool registered = [] {
  for (const char* scene : {"MainMenu", "Gameplay", "SlimeAsmr", "FruitCollecting", "BulbScene",
                            "BaloonScene", "game"}) {
    benchmark::RegisterBenchmark((std::string("BM_FirstFrameArt/") + scene).c_str(),
                                 BM_FirstFrameArt, Shot{scene})
        ->Unit(benchmark::kMillisecond);
  }
  for (const char* scene :
       {"Splash", "MainMenu", "ModeSelection", "FakeLoading", "loading", "Gameplay", "game",
        "SlimeAsmr", "FruitCollecting", "BulbScene", "LightSceneOn", "BaloonScene"}) {
    benchmark::RegisterBenchmark((std::string("BM_SoftwareFrame/") + scene).c_str(),
                                 BM_SoftwareFrame, Shot{scene})
        ->Unit(benchmark::kMillisecond);
  }
  const Shot bubbles{"Gameplay", 0}, most_bubbles{"Gameplay", 45};
  benchmark::RegisterBenchmark("BM_SoftwareFrame/GameplayBubbles", BM_SoftwareFrame, bubbles)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_SoftwareFrame/Gameplay100Bubbles", BM_SoftwareFrame,
                               most_bubbles)
      ->Unit(benchmark::kMillisecond);
  for (const auto& [name, shot] :
       {std::pair{"Gameplay", Shot{"Gameplay"}}, std::pair{"GameplayBubbles", bubbles},
        std::pair{"Gameplay100Bubbles", most_bubbles}, std::pair{"game", Shot{"game"}}}) {
    benchmark::RegisterBenchmark((std::string("BM_SoftwareRedraw/") + name).c_str(),
                                 BM_SoftwareRedraw, shot)
        ->Unit(benchmark::kMillisecond);
  }
  benchmark::RegisterBenchmark("BM_WindowFrame/Gameplay", BM_WindowFrame, Shot{"Gameplay"})
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_WindowFrame/GameplayBubbles", BM_WindowFrame, bubbles)
      ->Unit(benchmark::kMillisecond);
  for (const bool gpu : {true, false}) {
    const std::string renderer = gpu ? "/gpu" : "/software";
    benchmark::RegisterBenchmark(("BM_WindowPlay/Popping100Bubbles" + renderer).c_str(),
                                 BM_WindowPlay, most_bubbles, SweepBoard, gpu)
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->Iterations(480)
        ->Arg(360)
        ->Arg(720);
    benchmark::RegisterBenchmark(("BM_WindowPlay/SlicingFruit" + renderer).c_str(), BM_WindowPlay,
                                 Shot{"FruitCollecting", kPuzzle, true}, SliceFruit, gpu)
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->Iterations(480)
        ->Arg(360)
        ->Arg(720);
    benchmark::RegisterBenchmark(("BM_WindowPlay/SquishedSlime" + renderer).c_str(), BM_WindowPlay,
                                 Shot{"SlimeAsmr"}, SquishSlime, gpu)
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->Iterations(480)
        ->Arg(360)
        ->Arg(720);
  }
  return true;
}();

}  // namespace
