// What a platform (the window, the browser) adds to a run, and the exit codes every way of
// running the game answers.
#pragma once

#include <functional>
#include <memory>

#include "runtime/script_runner.h"

namespace toybox::runtime {

class Session;

// What a window front end adds to the program. Every part is optional: without
// `run_windowed` every run is headless, without `screenshot` screenshot steps are skipped
// with a warning, without `press` a script's presses all go to the game.
struct FrontEnd {
  // Plays a started session in a window until the player quits or the run's length is
  // reached; drives Session::Frame with real frame times. Answers the exit code.
  std::function<int(Session& session)> run_windowed;
  // Called once before the session of a windowed run is opened, while the process still has
  // a single thread; what it starts lasts as long as the handle it answers (the run's window
  // holds its own). It starts the window's video system: opening the display's input method
  // reads the keyboard's compose table a character at a time, several times slower once the
  // C library must lock its files for other threads (the session's workers, the content's
  // read-ahead).
  std::function<std::shared_ptr<void>()> start_windowed;
  ScreenshotHook screenshot;
  // Offered a script's presses first, as the window offers the player's (the ads drawn over
  // the game take the presses that land on them).
  std::shared_ptr<Overlay> overlay;
  // The process ends when the run does (the toybox program; never a test playing runs in its
  // own process). A windowed run then leaves its window, GL context and SDL for the system to
  // take back with the process, and the program ends as soon as the session is closed: the
  // driver's tearing down is milliseconds of the quit that nobody sees.
  bool ends_process = false;
};

// Ad sandbox settings of a window run without --ads, under the content root: the test ads a
// player sees and closes by hand. Headless runs keep the built-in defaults.
inline constexpr const char* kWindowAds = "ads/window.json";

// Exit codes.
inline constexpr int kExitOk = 0;
inline constexpr int kExitBadInput = 2;  // bad arguments, content or script

}  // namespace toybox::runtime
