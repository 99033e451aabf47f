/*
 * Checks how command-line arguments become an Options value and how long a run those options
 * allow. The parsing tests go through one helper that supplies fixed defaults, then look at the
 * result: options when the arguments are good, an error text when they are not. The run-length
 * test skips parsing and sets the fields of an Options directly.
 */
#include "cli/options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace toybox::cli {
namespace {

// The two defaults are distinct strings, so a test can tell a default from a given value and one
// default from the other.
ParseResult Parse(std::vector<std::string> args) {
  return ParseOptions(args, Defaults{"content-root", "prefs-file"});
}

// Values come both as the next argument and after "=". A lone "-" must be accepted as the value of
// --trace, although it starts like an option.
TEST(Options, ReadsEveryOptionInBothForms) {
  ParseResult r = Parse({"--headless",
                         "--seconds",
                         "24",
                         "--frames=100",
                         "--step",
                         "0.02",
                         "--seed=7",
                         "--script",
                         "s.json",
                         "--scene",
                         "MainMenu",
                         "--prefs=",
                         "--content",
                         "c",
                         "--trace",
                         "-",
                         "--trace-objects",
                         "--trace-frames",
                         "--offline",
                         "--audience",
                         "mixed",
                         "--shots",
                         "pics"});
  // Must stop the test here on failure, since the next line dereferences the optional.
  ASSERT_TRUE(r.options) << r.error;
  const Options& o = *r.options;
  EXPECT_TRUE(o.headless);
  EXPECT_EQ(o.seconds, 24.0);
  EXPECT_EQ(o.frames, 100u);
  EXPECT_DOUBLE_EQ(o.step, 0.02);
  EXPECT_EQ(o.seed, 7u);
  EXPECT_EQ(o.script, "s.json");
  EXPECT_EQ(o.scene, "MainMenu");
  EXPECT_EQ(o.prefs, "");  // "--prefs=" keeps the values in memory
  EXPECT_EQ(o.content, "c");
  EXPECT_EQ(o.trace, "-");
  EXPECT_TRUE(o.trace_objects);
  EXPECT_TRUE(o.trace_frames);
  EXPECT_TRUE(o.offline);
  EXPECT_EQ(o.audience, "mixed");
  EXPECT_FALSE(o.audience_may_only_raise);  // the developer's option: any audience
  EXPECT_EQ(o.shots, "pics");
}

TEST(Options, DefaultsComeFromTheEnvironmentWhenNotGiven) {
  ParseResult r = Parse({});
  ASSERT_TRUE(r.options);
  EXPECT_EQ(r.options->content, "content-root");
  EXPECT_EQ(r.options->prefs, "prefs-file");
  EXPECT_FALSE(r.options->headless);
  EXPECT_FALSE(r.options->seed);  // chosen by the kind of run (run.h)
  EXPECT_EQ(r.options->shots, "out/shots");
}

TEST(Options, BadArgumentsAreOneLineNamingTheOption) {
  // A following option is not taken as a value, so "--seconds --headless" lacks one, while "-1" is
  // taken and then refused as a number. 4294967296 is 2^32, one more than 32 unsigned bits hold.
  const struct {
    std::vector<std::string> args;
    const char* error;
  } cases[] = {
      {{"--bogus"}, "unknown option \"--bogus\""},
      {{"stray"}, "unexpected argument \"stray\""},
      {{"--seconds"}, "--seconds needs a value"},
      {{"--seconds", "--headless"}, "--seconds needs a value"},
      {{"--seconds", "-1"}, "--seconds: expected seconds"},
      {{"--seconds", "soon"}, "--seconds: expected seconds"},
      {{"--step", "0"}, "--step: expected a frame step"},
      {{"--frames", "1.5"}, "--frames: expected a whole number"},
      {{"--seed", "4294967296"}, "--seed: expected a whole number"},
      {{"--headless=yes"}, "--headless takes no value"},
      {{"--ads", "/no/such/file"}, "--ads: cannot read"},
      {{"--scene="}, "--scene: expected a scene name"},
      {{"--audience", "kids"}, "--audience: expected general, children or mixed"},
  };
  for (const auto& c : cases) {
    ParseResult r = Parse(c.args);
    EXPECT_FALSE(r.options) << c.args[0];
    // Matches a part of the message, so wording around it may change without breaking the case.
    EXPECT_NE(r.error.find(c.error), std::string::npos) << r.error;
    EXPECT_EQ(r.error.find('\n'), std::string::npos) << r.error;
  }
}

// One object is changed step by step, so the order matters: 24 s at 60 frames a second gives 1440,
// then 100 frames is the smaller, then it stands alone, and with neither set the default length
// applies.
TEST(Options, RunLengthIsTheShorterOfSecondsAndFrames) {
  Options o;
  o.seconds = 24;
  EXPECT_EQ(o.FrameLimit(), 1440u);  // not 1439 after rounding
  o.frames = 100;
  EXPECT_EQ(o.FrameLimit(), 100u);
  o.seconds.reset();
  EXPECT_EQ(o.FrameLimit(), 100u);
  o.frames.reset();
  EXPECT_EQ(o.FrameLimit(), static_cast<std::uint64_t>(runtime::kDefaultSeconds * 60));
}

}  // namespace
}  // namespace toybox::cli
