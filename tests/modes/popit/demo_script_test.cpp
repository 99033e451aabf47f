// The pop-it demo script played by the program, headless, from a fresh store: what a
// player would see and hear, and the same trace on every run.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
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
using Line = nlohmann::json;

// Runs the whole program in-process and returns its trace, one parsed JSON value per line. A bad
// exit code is recorded without stopping, so the trace is still read and the caller must check
// that it isn't empty.
std::vector<Line> RunDemo(const fs::path& trace) {
  const fs::path root(TOYBOX_SOURCE_DIR);
  const std::vector<std::string> args = {"--headless",
                                         "--scene",
                                         "Gameplay",
                                         "--prefs",
                                         "",
                                         "--seconds",
                                         "13",
                                         "--script",
                                         (root / "content" / "demo" / "popit.json").string(),
                                         "--trace-objects",
                                         "--trace",
                                         trace.string()};
  toybox::cli::Program program;
  program.register_types = toybox::RegisterGame;
  std::ostringstream out, err;
  EXPECT_EQ(toybox::cli::Main(args, program, out, err), toybox::cli::kExitOk) << err.str();
  std::vector<Line> lines;
  std::ifstream in(trace);
  for (std::string s; std::getline(in, s);) lines.push_back(Line::parse(s));
  return lines;
}

// Without a field it counts by kind alone. The contains check has to come before the lookup,
// because indexing a const JSON object with a missing key is undefined; for the same reason each
// line must have a "kind".
int Count(const std::vector<Line>& lines, const std::string& kind, const std::string& field = {},
          const std::string& value = {}) {
  int n = 0;
  for (const Line& l : lines) {
    n += l["kind"] == kind && (field.empty() || (l.contains(field) && l[field] == value));
  }
  return n;
}

// Returns -1 when nothing matches. With `last` set the loop runs on and each match overwrites the
// time, leaving that of the final one.
double FirstTime(const std::vector<Line>& lines, const std::string& kind, const std::string& field,
                 const std::string& value, bool last = false) {
  double t = -1.0;
  for (const Line& l : lines) {
    if (l["kind"] == kind && l.contains(field) && l[field] == value) {
      t = l["t"].get<double>();
      if (!last) break;
    }
  }
  return t;
}

TEST(PopitDemo, PlaysOneLevelFromTheFirstPieceToTheNextLevelTheSameWayEveryRun) {
  const fs::path dir = fs::temp_directory_path();
  // The process id keeps test processes running at the same time from writing to each other's
  // trace, and the a and b names keep the two runs apart.
  const fs::path a = dir / ("toybox_popit_demo_a_" + std::to_string(::getpid()) + ".jsonl");
  const fs::path b = dir / ("toybox_popit_demo_b_" + std::to_string(::getpid()) + ".jsonl");
  const std::vector<Line> run = RunDemo(a);
  const std::vector<Line> again = RunDemo(b);
  // Both files go before the first assertion that can leave the test, so a failure leaves nothing
  // behind in the temporary directory.
  fs::remove(a);
  fs::remove(b);
  ASSERT_FALSE(run.empty());
  EXPECT_TRUE(run == again) << "two runs of the demo traced differently";

  EXPECT_EQ(Count(run, "sound", "source", "PlacementSound"), 3);  // board 0 has three pieces
  EXPECT_EQ(Count(run, "object", "object", "ColorPanel") >= 1, true);
  int pops = 0;
  for (const Line& l : run) {
    // The kind is tested first, so "op" and "source" are looked up on sound lines only.
    pops += l["kind"] == "sound" && l["op"] == "play_once" && l["source"] == "PopSource";
  }
  EXPECT_EQ(pops, 32);  // one per bubble of board 0
  // Three placements, two for the colour, one per pop.
  EXPECT_EQ(Count(run, "vibrate"), 3 + 2 + 32);
  EXPECT_EQ(Count(run, "prefs", "key", "Tutorial"), 1);
  const double last_pop = FirstTime(run, "sound", "source", "PopSource", /*last=*/true);
  const double complete = FirstTime(run, "object", "object", "LevelComplete");
  // The screen may come up to one frame, at 60 frames a second, away from 2.5 s; the tiny extra
  // term absorbs floating-point error.
  EXPECT_NEAR(complete - last_pop, 2.5, 1.0 / 60.0 + 1e-6);
  // The level-complete screen comes up with its fanfare.
  EXPECT_EQ(FirstTime(run, "sound", "clip", "sfx_level_complete"), complete);
  std::vector<std::string> scenes, writes;
  for (const Line& l : run) {
    if (l["kind"] == "scene") scenes.push_back(l["name"]);
    if (l["kind"] == "prefs" && (l["key"] == "Fidget" || l["key"] == "Level")) {
      writes.push_back(l["key"].get<std::string>() + "=" + l["value"].dump());
      // Progress must be saved only after the level-complete screen has appeared.
      EXPECT_GT(l["t"].get<double>(), complete);
    }
  }
  // The order matters as well as the values: the board goes from 0 to 1 first, then the level from
  // 1 to 2.
  EXPECT_EQ(writes, (std::vector<std::string>{"Fidget=1", "Level=2"}));
  // The first entry is the initial load, the second the reload that shows the next board.
  EXPECT_EQ(scenes, (std::vector<std::string>{"Gameplay", "Gameplay"}));
}

}  // namespace
