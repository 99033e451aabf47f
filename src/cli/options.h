// The toybox program's command line.
//
// Options take their value as the next argument or after '=' ("--seconds 24",
// "--seconds=24"); a later copy of an option replaces an earlier one. A value that looks
// like another option ("--trace --headless") counts as missing: write "--trace=--odd" to
// mean it. Both --seconds and --frames may be given: the run stops at whichever comes
// first; with neither it lasts kDefaultSeconds.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "runtime/options.h"

namespace toybox::cli {

using runtime::Options;

// Where the options point when not told: read from the environment by FromEnvironment.
struct Defaults {
  std::string content;  // $TOYBOX_CONTENT, else the source tree's content/ folder
  std::string prefs;    // tb::DefaultPrefsPath()
  static Defaults FromEnvironment();
};

struct ParseResult {
  std::optional<Options> options;  // set on success
  std::string error;               // one line, set on failure
};

// `args` excludes the program name. Checks every value's form, and that the --ads file can
// be read; its settings are checked when the session opens (services/ads/sandbox_settings.h).
ParseResult ParseOptions(std::span<const std::string> args, const Defaults& defaults);

// The --help text.
std::string UsageText();

}  // namespace toybox::cli
