/*
 * Turns the argument list into an Options value or a one-line error. A table holds one rule per
 * option, whose setter checks the text and stores it. ParseOptions fills in the defaults, then
 * walks the arguments from left to right, splits off each value, looks up the rule and runs its
 * setter. The first error ends the walk and the half-filled Options are dropped. The run's length
 * depends on several options together, so it is checked after the loop.
 */
#include "cli/options.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <sstream>
#include <system_error>

#include "services/audience/audience.h"
#include "services/prefs/prefs_path.h"

namespace toybox::cli {
namespace {

using runtime::kDefaultSeconds;
using runtime::kMaxFrames;
using runtime::kMaxSeconds;
using runtime::kMaxStep;
using runtime::kMinStep;

// Reads the whole text as one finite number. std::from_chars ignores the locale, so the decimal
// sign is a point everywhere, and it skips no leading spaces.
std::optional<double> ParseNumber(std::string_view text) {
  if (text.empty()) return std::nullopt;
  double value = 0;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value);
  // `ptr != end` refuses trailing text: "24s" stops at the 's'. from_chars also reads "inf" and
  // "nan" as numbers; nan would pass the range checks of the setters, since every comparison with
  // it is false, so it has to stop here.
  if (ec != std::errc() || ptr != end || !std::isfinite(value)) return std::nullopt;
  return value;
}

// The type sets the upper limit: from_chars reports a value that does not fit instead of wrapping
// it, so 4294967296 is refused for std::uint32_t and does not become 0.
template <class Int>
std::optional<Int> ParseUnsigned(std::string_view text) {
  if (text.empty() || text[0] == '-' || text[0] == '+') return std::nullopt;
  Int value = 0;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (ec != std::errc() || ptr != end) return std::nullopt;
  return value;
}

// A limit as written in messages: "0.0001", "86400".
std::string Number(double value) {
  // The stream's default format drops trailing zeros, where std::to_string would write 0.0001 as
  // "0.000100". It keeps six significant digits, so from a million up it may switch to exponent
  // form; frame counts go through std::to_string instead.
  std::ostringstream out;
  out << value;
  return out.str();
}

// Adds the quotes only; quotes or line breaks inside the text stay as they are. cli::Main passes
// the finished message through tb::OneLine before printing it.
std::string Quote(std::string_view text) {
  // Built up in place: g++ 12 at -O3 warns (wrongly) about a literal + string here.
  std::string quoted;
  quoted.reserve(text.size() + 2);
  quoted += '"';
  quoted += text;
  quoted += '"';
  return quoted;
}

// Why `path` cannot be read as a file (empty when it can). Asked before opening it: opening
// a named pipe would wait for a writer for ever.
std::string WhyNotReadable(const std::string& path) {
  std::error_code ec;
  // status follows symbolic links, so a link to a regular file is accepted and a link to a folder
  // is reported as a folder. The error_code form keeps a bad path from throwing.
  const auto status = std::filesystem::status(path, ec);
  if (ec || !std::filesystem::exists(status)) return "cannot read " + Quote(path);
  if (std::filesystem::is_directory(status)) return Quote(path) + " is a folder, not a file";
  if (!std::filesystem::is_regular_file(status)) return Quote(path) + " is not a regular file";
  // Only a trial open shows whether this process may read the file. The stream closes again on
  // return; nothing is read from it here.
  std::ifstream in(path, std::ios::binary);
  return in.good() ? std::string() : "cannot read " + Quote(path);
}

// One option: its name, whether it takes a value, and what to do with it. The setter
// answers an error text (without the option's name), empty when the value is good.
struct OptionRule {
  std::string_view name;
  bool takes_value;
  // Writes to the Options only when the value is good. For an option without a value the text is
  // empty and ignored.
  std::function<std::string(Options&, const std::string&)> set;
};

const std::vector<OptionRule>& KnownOptions() {
  // Built on the first call and kept until the program ends, so the pointers FindOption hands out
  // stay valid. A new option needs an entry here and its lines in UsageText.
  static const std::vector<OptionRule> rules = {
      {"--headless", false,
       [](Options& o, const std::string&) {
         o.headless = true;
         return std::string();
       }},
      {"--seconds", true,
       [](Options& o, const std::string& v) {
         auto s = ParseNumber(v);
         // Both ends are allowed, so "--seconds 0" is a valid length. The test for an empty
         // optional must come first, as the others read the number.
         if (!s || *s < 0 || *s > kMaxSeconds) {
           return "expected seconds (a number from 0 to " + Number(kMaxSeconds) + "), got " +
                  Quote(v);
         }
         o.seconds = *s;
         return std::string();
       }},
      {"--frames", true,
       [](Options& o, const std::string& v) {
         auto n = ParseUnsigned<std::uint64_t>(v);
         if (!n || *n > kMaxFrames) {
           return "expected a whole number of frames from 0 to " + std::to_string(kMaxFrames) +
                  ", got " + Quote(v);
         }
         o.frames = *n;
         return std::string();
       }},
      {"--step", true,
       [](Options& o, const std::string& v) {
         auto s = ParseNumber(v);
         if (!s || *s < kMinStep || *s > kMaxStep) {
           return "expected a frame step in seconds (a number from " + Number(kMinStep) + " to " +
                  Number(kMaxStep) + "), got " + Quote(v);
         }
         o.step = *s;
         return std::string();
       }},
      {"--seed", true,
       [](Options& o, const std::string& v) {
         auto n = ParseUnsigned<std::uint32_t>(v);
         // No range test is needed: the 32-bit type already limits the value to the range the
         // message names.
         if (!n) return "expected a whole number from 0 to 4294967295, got " + Quote(v);
         o.seed = *n;
         return std::string();
       }},
      {"--script", true,
       [](Options& o, const std::string& v) {
         if (v.empty()) return std::string("expected a file name");
         o.script = v;
         return std::string();
       }},
      {"--scene", true,
       [](Options& o, const std::string& v) {
         if (v.empty()) return std::string("expected a scene name");
         o.scene = v;
         return std::string();
       }},
      {"--prefs", true,
       [](Options& o, const std::string& v) {
         o.prefs = v;  // empty: keep the values in memory
         return std::string();
       }},
      {"--ads", true,
       [](Options& o, const std::string& v) {
         if (v.empty()) return std::string("expected a file name");
         // A missing or unreadable file is refused while the command line is read, before any
         // session is opened.
         if (std::string why = WhyNotReadable(v); !why.empty()) return why;
         o.ads = v;
         return std::string();
       }},
      {"--shots", true,
       [](Options& o, const std::string& v) {
         if (v.empty()) return std::string("expected a folder");
         o.shots = v;
         return std::string();
       }},
      {"--audience", true,
       [](Options& o, const std::string& v) {
         // The parsed result serves only as a check; the Options keep the text as it was typed.
         if (!tb::audience::ParseAudience(v)) {
           return std::string("expected general, children or mixed");
         }
         o.audience = v;
         return std::string();
       }},
      {"--offline", false,
       [](Options& o, const std::string&) {
         o.offline = true;
         return std::string();
       }},
      {"--remote-base", true,
       [](Options& o, const std::string& v) {
         // The comparison is case-sensitive and covers only the scheme; the rest of the address is
         // stored unchecked.
         if (!v.starts_with("http://") && !v.starts_with("https://")) {
           return std::string("expected an http:// or https:// address");
         }
         o.remote_base = v;
         return std::string();
       }},
      {"--collector", true,
       [](Options& o, const std::string& v) {
         // Unlike --remote-base, an empty value is good here and means no collector, so
         // "--collector=" switches uploading off for the run.
         if (!v.empty() && !v.starts_with("http://") && !v.starts_with("https://")) {
           return std::string("expected an http:// or https:// address, or \"\" for none");
         }
         o.collector = v;
         return std::string();
       }},
      {"--content", true,
       [](Options& o, const std::string& v) {
         if (v.empty()) return std::string("expected a folder");
         o.content = v;
         return std::string();
       }},
      {"--trace", true,
       [](Options& o, const std::string& v) {
         if (v.empty()) return std::string("expected a file name or -");
         o.trace = v;
         return std::string();
       }},
      {"--trace-objects", false,
       [](Options& o, const std::string&) {
         o.trace_objects = true;
         return std::string();
       }},
      {"--trace-frames", false,
       [](Options& o, const std::string&) {
         o.trace_frames = true;
         return std::string();
       }},
      {"--help", false,
       [](Options& o, const std::string&) {
         o.help = true;
         return std::string();
       }},
  };
  return rules;
}

// Finds a rule by its exact name; abbreviations do not match. Answers null when there is none.
const OptionRule* FindOption(std::string_view name) {
  // The short form shares the rule of the long one. Only the bare "-h" matches: "-h=1" is not
  // split at '=' and ends as an unknown option.
  if (name == "-h") name = "--help";
  for (const OptionRule& s : KnownOptions()) {
    if (s.name == name) return &s;
  }
  return nullptr;
}

}  // namespace

Defaults Defaults::FromEnvironment() {
  Defaults d;
  const char* content = std::getenv("TOYBOX_CONTENT");
  // A variable that is set but empty counts as unset. The fallback is joined by the compiler, so
  // TOYBOX_SOURCE_DIR must be defined as a string literal.
  d.content = content && *content ? content : TOYBOX_SOURCE_DIR "/content";
  d.prefs = tb::DefaultPrefsPath();
  return d;
}

// The setters run in command-line order, so with "--seed 1 --seed 2" the seed is 2. A mistake
// before or after --help still gives an error, because the help flag is only stored here and acted
// on by the caller.
ParseResult ParseOptions(std::span<const std::string> args, const Defaults& defaults) {
  Options o;
  o.content = defaults.content;
  o.prefs = defaults.prefs;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    std::string name = arg;
    // Keeps "no value" apart from "an empty value": "--prefs=" gives an empty text, while a bare
    // "--prefs" has to look at the next argument.
    std::optional<std::string> value;
    // Splits at the first '=' only, so "--script=a=b.json" gives the value "a=b.json". Arguments
    // without the leading "--" are left whole.
    if (const auto eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string::npos) {
      name = arg.substr(0, eq);
      value = arg.substr(eq + 1);
    }
    const OptionRule* rule = FindOption(name);
    if (!rule) {
      if (arg.rfind("-", 0) == 0) return {std::nullopt, "unknown option " + Quote(name)};
      return {std::nullopt, "unexpected argument " + Quote(arg)};
    }
    // "--headless=1" is an error, so nobody can write "--headless=0" and get a headless run.
    if (!rule->takes_value && value) {
      return {std::nullopt, std::string(rule->name) + " takes no value"};
    }
    if (rule->takes_value && !value) {
      // Only a leading "--" makes the next argument count as an option. "--trace -" therefore
      // works, and "--seconds -5" reaches the setter, which answers with the allowed range.
      if (i + 1 >= args.size() || args[i + 1].rfind("--", 0) == 0) {
        return {std::nullopt, std::string(rule->name) + " needs a value"};
      }
      // Moves the index past the value, so the loop does not read it again as an argument.
      value = args[++i];
    }
    if (std::string err = rule->set(o, value.value_or("")); !err.empty()) {
      return {std::nullopt, std::string(rule->name) + ": " + err};
    }
  }
  // Each value can be good alone and the run still be too long. At the default step of 1/60, 86400
  // seconds are 5184000 frames, which fits; at a step of 0.001 they are about 86400000, over the
  // limit of 10000000. Checking here, after the loop, makes the order of the options irrelevant.
  if (const std::uint64_t frames = o.FrameLimit(); frames > kMaxFrames) {
    return {std::nullopt, "--seconds " + Number(o.seconds.value_or(kDefaultSeconds)) +
                              " at --step " + Number(o.step) + " is " + std::to_string(frames) +
                              " frames, over the limit of " + std::to_string(kMaxFrames)};
  }
  return {std::move(o), {}};
}

std::string UsageText() {
  // Printed exactly as it stands. The limits and defaults are typed into the text, not taken from
  // the constants, so a change to kMaxSeconds, kMaxFrames or the step limits has to be repeated
  // here.
  return R"(usage: toybox [options]

Plays Toybox in a window. With --headless, or in a build without a window, it runs the
same game without one; such a run prints its trace to standard output unless --headless
or --trace says otherwise.

  --headless          run without a window
  --seconds S         stop after S seconds of real time, at most 86400 (default 30;
                      in a window, with neither --seconds nor --frames: when it is
                      closed)
  --frames N          stop after N frames, at most 10000000 (with --seconds: whichever
                      comes first)
  --step DT           fixed frame step in seconds, from 0.0001 to 1 (default 1/60)
  --seed N            seed of the world's random generator (default: 0 headless, the
                      clock in a window)
  --script FILE       timed input: a JSON array of steps (see README)
  --scene NAME        start at this scene of the scene list instead of the first
  --prefs PATH        saved preferences file (default: the user's data folder);
                      an empty PATH keeps them in memory for this run
  --ads FILE          ad sandbox settings (default in a window: ads/window.json
                      of the content root, when it is there)
  --shots DIR         folder of the script's relative screenshot paths (default
                      out/shots; made when the first screenshot is written)
  --audience A        who plays: general (everything as it is), children (the
                      families treatment: child-directed ads, no consent form, no
                      app-open ad, one banner a screen, a grown-up's gate before any
                      link) or mixed (an age screen on first start; under 13: the
                      families treatment); default: "audience" of build.json
  --offline           start with the internet unreachable
  --remote-base URL   base of the content's relative web addresses
                      (default http://127.0.0.1:8765/, where promo_server listens)
  --collector URL     upload analytics to the collector at URL ("" for none; default:
                      the content's build.json "collector" setting, none in it by default)
  --content DIR       content root (default: $TOYBOX_CONTENT, else the built-in content)
  --trace FILE        write the trace (JSON Lines) to FILE, or - for standard output
  --trace-objects     also trace objects becoming active or inactive
  --trace-frames      also trace the end of every frame, with the pointer as it saw it
  --help, -h          show this text

Exit codes: 0 done, 1 no window could be opened, 2 bad arguments, content or script.
)";
}

}  // namespace toybox::cli
