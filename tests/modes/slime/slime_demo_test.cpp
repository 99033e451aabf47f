// The slime demo script, run as the toybox program runs it: press and hold, slide, release
// off the slime, switch variants, press again, replay.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "cli/run.h"
#include "register_game.h"

namespace toybox {
namespace {

TEST(SlimeDemo, ScriptSquishesEachVariantAndReplaysThroughLoading) {
  const std::string root = TOYBOX_SOURCE_DIR;
  const std::vector<std::string> args = {"--headless",
                                         "--scene",
                                         "SlimeAsmr",
                                         "--seconds",
                                         "14",
                                         "--script",
                                         root + "/content/demo/slime.json",
                                         "--content",
                                         root + "/content",
                                         "--trace",
                                         "-"};
  cli::Program program;
  program.register_types = RegisterGame;
  std::ostringstream out, err;
  ASSERT_EQ(cli::Main(args, program, out, err), cli::kExitOk) << err.str();

  std::vector<std::string> steps;
  std::istringstream lines(out.str());
  for (std::string line; std::getline(lines, line);) {
    const auto j = nlohmann::json::parse(line);
    if (j["kind"] == "sound")
      steps.push_back(j["op"].get<std::string>() + " " + j["source"].get<std::string>());
    if (j["kind"] == "scene") steps.push_back("scene " + j["name"].get<std::string>());
  }
  // Each variant button and the replay button click as they are pressed.
  EXPECT_EQ(steps, (std::vector<std::string>{
                       "scene SlimeAsmr", "play SlimeLime", "stop SlimeLime",
                       "play_once ButtonClick", "play SlimeBubblegum", "stop SlimeBubblegum",
                       "play_once ButtonClick", "play SlimeGalaxy", "stop SlimeGalaxy",
                       "play_once ButtonClick", "scene loading", "scene SlimeAsmr"}));
}

}  // namespace
}  // namespace toybox
