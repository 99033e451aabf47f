// What the SDL2 front end gives the toybox program (src/runtime/front_end.h FrontEnd):
//
//   run_windowed  opens the "Toybox" window, plays the session in it with real frame times,
//                 mixes its audio and hands device services (browser, haptics, screen
//                 awake) to the game, until the window is closed or the run's --seconds or
//                 --frames are up.
//   screenshot    draws the world with the software renderer and writes a PNG; it needs no
//                 display, so the script step `screenshot` works headless too.
//   press         offers a script's press to the ad presenter first, as the window does
//                 with the player's.
// Both the window and the screenshots show the sandbox's ads over the game (ad_presenter.h).
//
// Environment, for windowed runs:
//   TOYBOX_WINDOW_SIZE   "360x640": the window's size in points (default: 90% of the
//                        display's usable height, portrait)
//   TOYBOX_CAPTURE_DIR   where F12 writes what the window shows (default "screenshots")
#pragma once

#include "runtime/front_end.h"

namespace toybox::frontend {

// `ends_process`: runtime::FrontEnd::ends_process (the toybox program's own front end).
runtime::FrontEnd MakeFrontEnd(bool ends_process = false);

}  // namespace toybox::frontend
