// The trading demo scripts run through the toybox program, headless, as an outside check
// reads them from the trace.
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

namespace toybox {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

// Runs a demo script inside the test process through cli::Main, then checks when things happened
// by reading the trace the run left behind. RunDemo does the run and returns the trace as parsed
// JSON lines; Plays and Activations filter those lines into lists of times, kept in trace order. A
// test first asserts how many times an event came, then indexes the list and compares times by
// subtraction.
struct DemoRun {
  std::vector<json> lines;

  // The "t" of every play of `clip`.
  std::vector<double> Plays(const std::string& clip) const {
    std::vector<double> out;
    for (const json& l : lines) {
      // The kind is tested first so that "op" and "clip" are looked up on sound lines only; a
      // const json must not be indexed with a key it lacks.
      if (l["kind"] == "sound" && l["op"] == "play" && l["clip"] == clip) out.push_back(l["t"]);
    }
    return out;
  }
  // The "t" of every time `object` became active.
  std::vector<double> Activations(const std::string& object) const {
    std::vector<double> out;
    for (const json& l : lines) {
      if (l["kind"] == "object" && l["object"] == object && l["active"] == true) {
        out.push_back(l["t"]);
      }
    }
    return out;
  }
};

DemoRun RunDemo(const std::string& demo, const std::string& seconds) {
  // The process id keeps test processes running side by side from sharing a trace file.
  const fs::path trace =
      fs::temp_directory_path() / ("toybox-" + demo + "-" + std::to_string(::getpid()) + ".jsonl");
  std::ostringstream out, err;
  cli::Program program;
  program.register_types = RegisterGame;
  const std::vector<std::string> args = {
      "--headless",
      "--seconds",
      seconds,
      "--scene",
      "game",
      "--script",
      std::string(TOYBOX_SOURCE_DIR) + "/content/demo/" + demo + ".json",
      "--trace",
      trace.string(),
      "--trace-objects"};
  const int code = cli::Main(args, program, out, err);
  // ASSERT_EQ would not compile in a function that returns a value, so after a failed run the
  // trace is still read and removed.
  EXPECT_EQ(code, cli::kExitOk) << err.str();
  DemoRun run;
  std::ifstream in(trace);
  for (std::string line; std::getline(in, line);) run.lines.push_back(json::parse(line));
  fs::remove(trace);
  return run;
}

TEST(TradingDemo, WinDealsThenShowsTheWinPanelLate) {
  const DemoRun run = RunDemo("trading-win", "9");
  const auto deal = run.Plays("trading_deal");
  const auto win = run.Plays("trading_win");
  ASSERT_EQ(deal.size(), 1u);
  ASSERT_EQ(win.size(), 1u);
  EXPECT_EQ(deal[0], win[0]);
  const auto panel = run.Activations("WinPanel");
  ASSERT_EQ(panel.size(), 1u);
  // With the win clip at 5.0, the panel must become active between 7.78 and 7.82.
  EXPECT_NEAR(panel[0] - win[0], 2.8, 0.02);
  EXPECT_TRUE(run.Plays("trading_end").empty());
  EXPECT_TRUE(run.Activations("LosePanel").empty());
}

TEST(TradingDemo, LoseEndsThenShowsTheLosePanelLate) {
  const DemoRun run = RunDemo("trading-lose", "6");
  const auto end = run.Plays("trading_end");
  ASSERT_EQ(end.size(), 1u);
  const auto panel = run.Activations("LosePanel");
  ASSERT_EQ(panel.size(), 1u);
  EXPECT_NEAR(panel[0] - end[0], 1.5, 0.02);
  EXPECT_TRUE(run.Plays("trading_win").empty());
  EXPECT_TRUE(run.Activations("WinPanel").empty());
}

}  // namespace
}  // namespace toybox
