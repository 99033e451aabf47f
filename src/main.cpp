// The toybox program. The game's component types and, in builds that have one, the window
// front end are handed to the command-line program in src/cli; a run itself is wired in
// src/runtime.
#include <iostream>
#include <string>
#include <vector>

#include "cli/run.h"
#include "register_game.h"

// The front end supplies `toybox::frontend::MakeFrontEnd()` answering a runtime::FrontEnd (a
// windowed runner and a screenshot writer). Until it does, every run is headless.
#if defined(TOYBOX_HAS_FRONTEND) && __has_include("frontend/sdl/front_end.h")
#include "frontend/sdl/front_end.h"
#define TOYBOX_WINDOWED 1
#endif

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  toybox::cli::Program program;
  program.register_types = toybox::RegisterGame;
#ifdef TOYBOX_WINDOWED
  program.front_end = toybox::frontend::MakeFrontEnd(/*ends_process=*/true);
#endif
  return toybox::cli::Main(args, program, std::cout, std::cerr);
}
