#include "frontend/sdl/front_end.h"

#include <SDL.h>

#include <cstdlib>
#include <memory>
#include <ostream>
#include <string>

#include "engine/world.h"
#include "frontend/audio/audio_mixer.h"
#include "frontend/render/ad_presenter.h"
#include "frontend/render/scene_renderer.h"
#include "frontend/sdl/sdl_audio_output.h"
#include "frontend/sdl/sdl_system.h"
#include "frontend/sdl/window.h"
#include "runtime/options.h"
#include "runtime/session.h"
#include "runtime/startup_marks.h"

namespace toybox::frontend {

namespace {

namespace fe = tb::frontend;

// Exit code when the window cannot be opened (no display, no video driver).
constexpr int kExitNoWindow = 1;
// While paused in the background, how long to sleep between looks at the event queue.
constexpr Uint32 kPausedPollMs = 50;
// The first frames are marked in the start-up's times (startup_marks.h).
constexpr std::uint64_t kMarkedFrames = 3;

// Owns SDL's initialisation for one windowed run.
class SdlScope {
 public:
  SdlScope() { ok_ = SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) == 0; }
  ~SdlScope() {
    if (!left_) SDL_Quit();
  }
  // SDL is left running for the process's end.
  void Leave() { left_ = true; }
  SdlScope(const SdlScope&) = delete;
  SdlScope& operator=(const SdlScope&) = delete;
  bool ok() const { return ok_; }

 private:
  bool ok_ = false;
  bool left_ = false;
};

// The shortest frame: the display's refresh interval (60 Hz when unknown). With vsync the
// present already waits that long; without it (a virtual display) the loop would spin.
double MinFrameSeconds(SDL_Window* window) {
  SDL_DisplayMode mode{};
  const int display = SDL_GetWindowDisplayIndex(window);
  if (display >= 0 && SDL_GetCurrentDisplayMode(display, &mode) == 0 && mode.refresh_rate > 0) {
    return 1.0 / mode.refresh_rate;
  }
  return 1.0 / 60.0;
}

// Whether a windowed run has played as long as --seconds (real time) or --frames asked;
// without either it lasts until the window is closed.
bool LengthReached(const runtime::Options& o, double seconds, std::uint64_t frames) {
  return (o.seconds && seconds >= *o.seconds) || (o.frames && frames >= *o.frames);
}

// The window of a run whose process ends with it (runtime::FrontEnd::ends_process).
fe::Window* left_for_exit = nullptr;

int RunWindowed(runtime::Session& session, const std::shared_ptr<fe::AdPresenter>& ads,
                bool ends_process) {
  tb::World& world = session.world();
  const runtime::Options& options = session.options();
  const bool started_before = SDL_WasInit(SDL_INIT_VIDEO) != 0;  // by start_windowed
  SdlScope sdl;
  if (!sdl.ok()) {
    world.log().Error(std::string("WINDOW: SDL could not start: ") + SDL_GetError());
    return kExitNoWindow;
  }
  if (!started_before) runtime::StartupMark("SDL video started");
  // The sound device opens beside the window (sdl_audio_output.h).
  fe::AudioMixer mixer;
  fe::SdlAudioOutput speaker;
  speaker.Open();
  // Without a display SDL falls back to drivers that draw nowhere: a game nobody can see.
  // Those run only when asked for by name (SDL_VIDEODRIVER=offscreen, for tools).
  const std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
  const char* asked = std::getenv("SDL_VIDEODRIVER");
  if ((driver == "offscreen" || driver == "dummy") && !(asked && driver == asked)) {
    world.log().Error(
        "WINDOW: no display to open a window on (is DISPLAY or WAYLAND_DISPLAY set?); "
        "run with --headless to play without one");
    return kExitNoWindow;
  }
  fe::WindowOptions wo;
  wo.logical_width = world.screen().width;
  wo.logical_height = world.screen().height;
  if (const char* dir = std::getenv("TOYBOX_CAPTURE_DIR"); dir && *dir) wo.capture_dir = dir;
  wo.capture_refusal = [&session](const std::string& path) {
    return session.inputs().Refusal(path);
  };
  std::string error;
  // The first frame's pictures and text are made while the window opens (nothing else
  // touches the world meanwhile).
  std::unique_ptr<fe::Window> window =
      fe::Window::Open(wo, &error, [&world](fe::SceneRenderer& r) { r.Prepare(world); });
  if (!window) {
    world.log().Error(error);
    return kExitNoWindow;
  }
  runtime::StartupMark("window open");
  world.log().Info(std::string("WINDOW: open (") + SDL_GetCurrentVideoDriver() + " video)");
  world.log().Info(window->renderer_note());

  // The device's services replace the recording ones; reachability stays the session's,
  // which --offline and the script's "offline" steps set.
  fe::SdlSystem system(session.system());
  system.WireLike(session.system());  // its trace, and the parental gate at its door
  world.SetSystem(&system);

  // The sandbox's ads over the game, as headless screenshots show them, and the presses
  // that land on them kept from the game.
  window->renderer().AddOverlay([&ads](fe::PaintContext& ctx) { ads->Draw(ctx); });
  window->SetOverlay(ads);

  const double frequency = static_cast<double>(SDL_GetPerformanceFrequency());
  Uint64 last = SDL_GetPerformanceCounter();
  bool was_paused = false;
  bool covered = false;  // the world is paused under an ad
  bool audio_settled = false;
  int code = runtime::kExitOk;
  const double min_frame = MinFrameSeconds(window->sdl_window());
  double played = 0;
  for (std::uint64_t frame = 0; !LengthReached(options, played, frame);) {
    if (!window->PumpEvents(world)) break;
    if (window->paused()) {
      if (!was_paused) {
        mixer.SetPaused(true);
        session.OnPause();
      }
      was_paused = true;
      SDL_Delay(kPausedPollMs);
      continue;
    }
    const Uint64 now = SDL_GetPerformanceCounter();
    // Time spent in the background does not count: the first frame back is a normal one.
    const double dt = was_paused ? options.step : static_cast<double>(now - last) / frequency;
    last = now;
    if (was_paused) mixer.SetPaused(covered);
    was_paused = false;
    std::string why;
    if (!session.Frame(dt > 0 ? dt : options.step, &why)) {
      world.log().Error(why);
      code = runtime::kExitBadInput;
      break;
    }
    // Music stops while an ad or the consent form covers the game, as in the background.
    if (world.paused() != covered) mixer.SetPaused(covered = world.paused());
    if (!audio_settled && (audio_settled = speaker.Poll(mixer, world.log()))) {
      runtime::StartupMark("audio settled");
      // Without a device no clip need be made: voices are timed by their lengths.
      mixer.SetSilent(!mixer.has_device());
    }
    mixer.Sync(world, dt);
    if (frame < kMarkedFrames) runtime::StartupMark("frame " + std::to_string(frame) + " stepped");
    window->Present(world);
    if (frame < kMarkedFrames) runtime::StartupMark("frame " + std::to_string(frame) + " shown");
    // Once shown, a little of what a scene built ahead will show is made (the loading screen).
    window->renderer().PrepareAhead(world, window->gpu());
    world.trace().Flush();
    played += dt;
    ++frame;
    // The last frame waits for nothing: a run of --frames N ends as soon as it is shown.
    if (LengthReached(options, played, frame)) break;
    const double spent = static_cast<double>(SDL_GetPerformanceCounter() - now) / frequency;
    if (spent < min_frame) SDL_Delay(static_cast<Uint32>((min_frame - spent) * 1000.0));
  }
  runtime::StartupMark("played");
  world.SetSystem(&session.system());
  if (ends_process) {
    // Left for the process's end (runtime::FrontEnd::ends_process); kept reachable, so that a
    // leak checker does not count it.
    left_for_exit = window.release();
    speaker.LeaveForExit();
    sdl.Leave();
  }
  return code;
}

}  // namespace

runtime::FrontEnd MakeFrontEnd(bool ends_process) {
  runtime::FrontEnd front;
  front.ends_process = ends_process;
  // One ad presenter for the run: it draws over the window's frames and the screenshots, and
  // is offered the window's and the script's presses.
  auto ads = std::make_shared<fe::AdPresenter>();
  front.run_windowed = [ads, ends_process](runtime::Session& session) {
    return RunWindowed(session, ads, ends_process);
  };
  // SDL counts its starts: the window's own SdlScope starts it again and ends it for good. A
  // run that ends before its window (bad content) ends it here, and SDL with it when nothing
  // else of it is in use.
  front.start_windowed = []() -> std::shared_ptr<void> {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) return nullptr;
    runtime::StartupMark("SDL video started");
    return std::shared_ptr<void>(nullptr, [](void*) {
      SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
      if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0) SDL_Quit();
    });
  };
  // One renderer for the run's screenshots, so pictures made for them are made once.
  auto renderer = std::make_shared<fe::SceneRenderer>();
  renderer->AddOverlay([ads](fe::PaintContext& ctx) { ads->Draw(ctx); });
  front.screenshot = [renderer](tb::World& world, const std::string& path, std::string* error) {
    return fe::WriteScreenshot(world, *renderer, path, error);
  };
  front.overlay = ads;
  return front;
}

}  // namespace toybox::frontend
