// The toybox program: command line, wiring and the headless loop. main.cpp hands it the
// game's component types and whatever the build's front end offers.
#pragma once

#include <cstdint>
#include <functional>
#include <ostream>
#include <span>
#include <string>

#include "runtime/front_end.h"

namespace tb {
class ComponentRegistry;
}

namespace toybox::cli {

// A seed that differs from launch to launch: the clock's nanoseconds mixed with a count of
// calls, so two calls within one clock tick differ too.
std::uint32_t SeedFromClock();

struct Program {
  std::function<void(tb::ComponentRegistry&)> register_types;
  runtime::FrontEnd front_end;
  // Where a window run without --seed takes its seed (a player should not meet the same
  // "random" computer hand every session); headless runs without --seed use 0, so tests and
  // demos repeat.
  std::function<std::uint32_t()> seed_source = SeedFromClock;
};

// The program's exit codes are the platforms' own.
using runtime::kExitBadInput;
using runtime::kExitOk;

// Runs the program: `args` without the program name. The trace goes to `out` when asked
// for with "-" (and, in a build without a window, when not asked for at all); usage,
// errors and log lines go to `err`.
int Main(std::span<const std::string> args, const Program& program, std::ostream& out,
         std::ostream& err);

// Steps a started session with the fixed step until the run's length; answers the exit
// code, with the failing script step's line written to `err`.
int RunHeadless(runtime::Session& session, std::ostream& err);

}  // namespace toybox::cli
