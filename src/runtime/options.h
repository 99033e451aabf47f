// What one run of the game is asked to do: its length, step, seed, script, content, stores
// and trace. The command line fills it from its arguments; other platforms fill it their own
// way.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace toybox::runtime {

inline constexpr double kDefaultSeconds = 30.0;
inline constexpr double kDefaultStep = 1.0 / 60.0;
// Bounds of the run's length and step: every run ends, and in reasonable time.
inline constexpr double kMinStep = 1e-4;                   // seconds
inline constexpr double kMaxStep = 1.0;                    // seconds
inline constexpr double kMaxSeconds = 24.0 * 60.0 * 60.0;  // a day
inline constexpr std::uint64_t kMaxFrames = 10'000'000;    // about 46 hours at 1/60 s
// Where relative web addresses of the content point unless --remote-base says otherwise:
// the demo promo server's default address.
inline constexpr const char* kBaseUrl = "http://127.0.0.1:8765/";

// Where a script's screenshots go unless told otherwise (under the working folder).
inline constexpr const char* kDefaultShots = "out/shots";

struct Options {
  bool headless = false;
  std::optional<double> seconds;        // run length in real time
  std::optional<std::uint64_t> frames;  // run length in frames
  double step = kDefaultStep;           // fixed frame step, seconds (kMinStep to kMaxStep)
  // The world's random generator; unset: 0 headless (runs repeat), the clock in a window.
  std::optional<std::uint32_t> seed;
  std::string script;  // timed input (script.h); empty: none
  std::string scene;   // start scene; empty: position 0 of the scene list
  std::string prefs;   // prefs store file; empty: kept in memory
  std::string ads;     // ad sandbox settings (JSON); empty: defaults
  // Who plays ("general", "children", "mixed"); empty: the content's build.json says.
  std::string audience;
  // The audience above came from a setting anyone may change (a page's address): it may
  // bring more of the families treatment than build.json, never less.
  bool audience_may_only_raise = false;
  bool offline = false;                // internet unreachable from the start
  std::string remote_base = kBaseUrl;  // base of the content's relative web addresses
  std::string content;                 // content root
  // Where analytics are uploaded; unset: the content's setting; empty: nowhere.
  std::optional<std::string> collector;
  std::string shots = kDefaultShots;  // folder of a script's relative screenshot paths
  std::string trace;                  // trace file, "-" for standard output; empty: none
  bool trace_objects = false;         // also trace objects becoming (in)active
  bool trace_frames = false;          // also a "frame" line at the end of every frame
  bool help = false;

  // Frames this run lasts at its step.
  std::uint64_t FrameLimit() const;
};

}  // namespace toybox::runtime
