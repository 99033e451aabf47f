// The toy scenes' demo scripts, played by the toybox program as an outside check would: each
// reaches its scene's natural end.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "cli/run.h"
#include "register_game.h"

namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

// Fixture for running the whole program inside the test process. Play runs one demo headless and
// parses the trace it leaves, one JSON object per line; the static helpers then filter or count
// those lines, so a test makes its checks after the run is over and never touches live objects.
class ToyDemo : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps runs of other checkouts on the same machine apart.
    dir_ = fs::temp_directory_path() /
           ("toybox-toydemo-" + std::to_string(::getpid()) + "-" +
            std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    // Process ids get reused, so a directory left by a run that died before TearDown could still
    // hold a prefs.db or a trace; clearing it first gives the program an empty start.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Plays content/demo/NAME.json from `scene` for `seconds`; answers the trace lines.
  std::vector<json> Play(const std::string& scene, const std::string& name, int seconds) {
    std::ostringstream out, err;
    toybox::cli::Program program;
    program.register_types = toybox::RegisterGame;
    const std::string demo = std::string(TOYBOX_SOURCE_DIR) + "/content/demo/" + name + ".json";
    const std::string trace = (dir_ / "trace.jsonl").string();
    // The prefs path lies in the test's own directory, so saved progress from elsewhere cannot
    // change how a scene plays. A second Play in the same test would reuse both prefs.db and
    // trace.jsonl.
    const std::vector<std::string> args = {"--headless",
                                           "--scene",
                                           scene,
                                           "--seconds",
                                           std::to_string(seconds),
                                           "--prefs",
                                           (dir_ / "prefs.db").string(),
                                           "--script",
                                           demo,
                                           "--trace",
                                           trace,
                                           "--trace-objects"};
    const int rc = toybox::cli::Main(args, program, out, err);
    // ASSERT_EQ needs a function returning void, so a failed run goes on from here. Without a
    // trace file the result is an empty vector, and the caller's counts fail as well.
    EXPECT_EQ(rc, toybox::cli::kExitOk) << err.str();
    std::vector<json> lines;
    std::ifstream in(trace);
    // A line that is not valid JSON makes json::parse throw, which gtest reports as a failure of
    // the test.
    for (std::string line; std::getline(in, line);) lines.push_back(json::parse(line));
    return lines;
  }
  static std::vector<json> Of(const std::vector<json>& lines, const std::string& kind) {
    std::vector<json> out;
    for (const auto& l : lines) {
      // The lines are const, and operator[] on a const json must not be given a missing key, so
      // every trace line needs a "kind".
      if (l["kind"] == kind) out.push_back(l);
    }
    return out;
  }
  // Counts the trace lines that report the object active, not distinct objects: one that is shown,
  // hidden and shown again counts twice if both showings are traced.
  static int Shown(const std::vector<json>& lines, const std::string& object) {
    int n = 0;
    for (const auto& l : Of(lines, "object")) n += l["object"] == object && l["active"] == true;
    return n;
  }
  // A finished run's payoff: the completion arpeggio, once, as the Next button shows.
  static void ExpectPayoffWithNext(const std::vector<json>& lines) {
    std::vector<json> next, payoff;
    for (const auto& l : Of(lines, "object")) {
      if (l["object"] == "NextButton" && l["active"] == true) next.push_back(l);
    }
    for (const auto& l : Of(lines, "sound")) {
      if (l["source"] == "Payoff" && l["clip"] == "sfx_level_complete") payoff.push_back(l);
    }
    // These stop the helper before it indexes an empty vector. They return from the helper alone;
    // the calling test carries on.
    ASSERT_EQ(next.size(), 1u);
    ASSERT_EQ(payoff.size(), 1u);
    EXPECT_EQ(payoff[0]["frame"], next[0]["frame"]);
  }
  // Counts every sound line with the clip whatever its "op", so a clip that is played and then
  // stopped counts 2.
  static int Played(const std::vector<json>& lines, const std::string& clip) {
    int n = 0;
    for (const auto& l : Of(lines, "sound")) n += l["clip"] == clip;
    return n;
  }
  fs::path dir_;
};

TEST_F(ToyDemo, FruitCutsToTheNextButtonAfterOnePause) {
  const auto lines = Play("FruitCollecting", "fruit", 60);
  std::vector<double> scales;
  for (const auto& l : Of(lines, "timescale")) scales.push_back(l["value"].get<double>());
  // One pause writes 0 and its release writes 1. A second pause would lengthen the list and fail;
  // both values are exact in binary, so plain equality works.
  EXPECT_EQ(scales, (std::vector<double>{0.0, 1.0}));
  EXPECT_EQ(Shown(lines, "NextButton"), 1);
  EXPECT_EQ(Played(lines, "toys_boom"), 0);
  EXPECT_GE(Played(lines, "toys_cut"), 51);
  ExpectPayoffWithNext(lines);
}

TEST_F(ToyDemo, BulbsAreCollectedToTheNextButton) {
  const auto lines = Play("BulbScene", "bulb", 50);
  EXPECT_EQ(Shown(lines, "NextButton"), 1);
  EXPECT_EQ(Shown(lines, "Broken"), 1);
  EXPECT_EQ(Of(lines, "timescale").size(), 2u);
  ExpectPayoffWithNext(lines);
}

TEST_F(ToyDemo, SeventeenBalloonsWithThreeOverlays) {
  const auto lines = Play("BaloonScene", "balloon", 100);
  // Seven gas sounds per balloon, 17 * 7 = 119 in all.
  EXPECT_EQ(Played(lines, "toys_gas"), 17 * 7);
  EXPECT_EQ(Shown(lines, "AdCanvas"), 3);
  EXPECT_EQ(Shown(lines, "ToyBalloonBurst"), 17);
  EXPECT_EQ(Played(lines, "sfx_burst"), 17);  // every burst pops
}

TEST_F(ToyDemo, LightToyLightsEachBulbThenGoesHome) {
  const auto lines = Play("LightSceneOn", "light", 28);
  EXPECT_EQ(Shown(lines, "Light"), 6);
  EXPECT_EQ(Played(lines, "toys_lit"), 6);  // each bulb sounds as it comes on
  // Each tool sounds from the press that picks it up to the release that lets it go.
  for (const char* clip : {"toys_bubbles", "toys_brush", "toys_blow", "toys_mix"}) {
    // The ops are kept in trace order, so a stop before its play, a repeated play or a missing
    // stop all fail.
    std::vector<std::string> ops;
    for (const auto& l : Of(lines, "sound")) {
      if (l["clip"] == clip) ops.push_back(l["op"]);
    }
    EXPECT_EQ(ops, (std::vector<std::string>{"play", "stop"})) << clip;
  }
  std::vector<std::string> scenes;
  for (const auto& l : Of(lines, "scene")) scenes.push_back(l["name"]);
  // The list starts with the scene the demo was launched in, and the whole path is compared, so an
  // extra reload on the way home fails too.
  EXPECT_EQ(scenes, (std::vector<std::string>{"LightSceneOn", "FakeLoading", "ModeSelection"}));
}

}  // namespace
