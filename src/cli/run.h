// The toybox program: command line, wiring and the headless loop. main.cpp hands it the
// game's component types and whatever the build's front end offers.
#pragma once

#include <cstdint>
#include <functional>
#include <ostream>
#include <span>
#include <string>

#include "cli/script_runner.h"

namespace tb {
class ComponentRegistry;
}

namespace toybox::cli {

class Session;

// What a window front end adds to the program. Every part is optional: without
// `run_windowed` every run is headless, without `screenshot` screenshot steps are skipped
// with a warning, without `press` a script's presses all go to the game.
struct FrontEnd {
  // Plays a started session in a window until the player quits or the run's length is
  // reached; drives Session::Frame with real frame times. Answers the exit code.
  std::function<int(Session& session)> run_windowed;
  ScreenshotHook screenshot;
  // Offered a script's presses first, as the window offers the player's (the ads drawn over
  // the game take the presses that land on them).
  PressHook press;
};

// Ad sandbox settings of a window run without --ads, under the content root: the test ads a
// player sees and closes by hand. Headless runs keep the built-in defaults.
inline constexpr const char* kWindowAds = "ads/window.json";

// A seed that differs from launch to launch: the clock's nanoseconds mixed with a count of
// calls, so two calls within one clock tick differ too.
std::uint32_t SeedFromClock();

struct Program {
  std::function<void(tb::ComponentRegistry&)> register_types;
  FrontEnd front_end;
  // Where a window run without --seed takes its seed (a player should not meet the same
  // "random" computer hand every session); headless runs without --seed use 0, so tests and
  // demos repeat.
  std::function<std::uint32_t()> seed_source = SeedFromClock;
};

// Exit codes.
inline constexpr int kExitOk = 0;
inline constexpr int kExitBadInput = 2;  // bad arguments, content or script

// Runs the program: `args` without the program name. The trace goes to `out` when asked
// for with "-" (and, in a build without a window, when not asked for at all); usage,
// errors and log lines go to `err`.
int Main(std::span<const std::string> args, const Program& program, std::ostream& out,
         std::ostream& err);

// Steps a started session with the fixed step until the run's length; answers the exit
// code, with the failing script step's line written to `err`.
int RunHeadless(Session& session, std::ostream& err);

}  // namespace toybox::cli
