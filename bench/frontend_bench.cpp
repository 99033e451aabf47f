// Drawing one frame at 720 x 1280: every scene through the software renderer (what headless
// screenshots and the window both use), and the pop-it scene through the window's whole
// path (draw, upload, letterboxed copy, present, without waiting for vsync). The window
// benchmark opens a real SDL window; with no display it uses SDL's offscreen video driver.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "engine/content.h"
#include "engine/engine_components.h"
#include "engine/prefs.h"
#include "engine/registry.h"
#include "engine/system_services.h"
#include "engine/world.h"
#include "frontend/scene_renderer.h"
#include "frontend/window.h"
#include "register_game.h"

namespace {

// A world playing the repository's content from one scene, settled for a second.
struct SceneWorld {
  explicit SceneWorld(const std::string& scene) {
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
    const int position = world.ScenePosition(scene);
    if (position < 0) return;
    world.LoadSceneNow(position);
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

void BM_SoftwareFrame(benchmark::State& state, const std::string& scene) {
  SceneWorld s(scene);
  if (!s.ok) {
    state.SkipWithError("scene did not load");
    return;
  }
  tb::frontend::SceneRenderer renderer;
  tb::frontend::Framebuffer frame(s.world.screen().width, s.world.screen().height);
  renderer.Draw(s.world, frame);  // pictures and glyphs made once, as in play
  for (auto _ : state) {
    renderer.Draw(s.world, frame);
    benchmark::DoNotOptimize(frame.pixels().data());
  }
}

void BM_WindowFrame(benchmark::State& state, const std::string& scene) {
  if (!std::getenv("DISPLAY")) SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
  // The frame's own cost, not the wait for the display's refresh.
  SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    state.SkipWithError(SDL_GetError());
    return;
  }
  {
    SceneWorld s(scene);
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
                                 BM_SoftwareFrame, std::string(scene))
        ->Unit(benchmark::kMillisecond);
  }
  benchmark::RegisterBenchmark("BM_WindowFrame/Gameplay", BM_WindowFrame, std::string("Gameplay"))
      ->Unit(benchmark::kMillisecond);
  return true;
}();

}  // namespace
