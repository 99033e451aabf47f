// Drawing one frame at 720 x 1280: every scene through the software renderer (what headless
// screenshots and the window both use), and the pop-it scene through the window's whole
// path (draw, upload, letterboxed copy, present, without waiting for vsync). The window
// benchmark opens a real SDL window; with no display it uses SDL's offscreen video driver.
// Pop-it is drawn as a player first meets it (the first board's puzzle) and in its pop-it
// view, where the 3D board shows its bubbles: the first board's 32 and the largest's 100.
// A scene at rest replays its still meshes (WorldPainter::SetRetainMeshes); SoftwareRedraw
// draws every mesh afresh, as the frames where everything moves do.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <utility>

#include "engine/content.h"
#include "engine/engine_components.h"
#include "engine/prefs.h"
#include "engine/registry.h"
#include "engine/system_services.h"
#include "engine/world.h"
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
    auto window = tb::frontend::Window::Open({}, &err);
    if (!s.ok || !window) {
      state.SkipWithError(s.ok ? err.c_str() : "scene did not load");
    } else {
      window->Present(s.world);
      for (auto _ : state) window->Present(s.world);
    }
  }
  SDL_Quit();
}

const bool registered = [] {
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
  return true;
}();

}  // namespace
