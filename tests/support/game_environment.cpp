// The variables a player sets to steer the game (README: a content root, a font folder, a
// renderer, a window size, where F12 writes, start-up timing) would steer the tests too:
// every test runs the game as it ships, and a test about one of them sets it itself. They
// are cleared before the first test and put back after the last, so that whoever runs the
// tests, with whatever they have exported, gets the same results.
//
// The game keeps its saved preferences and analytics under XDG_DATA_HOME (else HOME). A test
// run that played without naming its own files would read and write the developer's real
// ones, and two test processes at once would find each other's lock. So XDG_DATA_HOME points
// at a folder of the run's own, removed with it.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <list>
#include <optional>
#include <system_error>

#include "support/scoped_env.h"

namespace tb::testing {
namespace {

constexpr const char* kGameVariables[] = {
    "TOYBOX_CONTENT",     "TOYBOX_FONT_DIR",    "TOYBOX_RENDERER",
    "TOYBOX_WINDOW_SIZE", "TOYBOX_CAPTURE_DIR", "TOYBOX_STARTUP_TIMES",
};

class GameVariablesCleared : public ::testing::Environment {
 public:
  void SetUp() override {
    for (const char* name : kGameVariables) cleared_.emplace_back(name, nullptr);
    std::string folder =
        (std::filesystem::temp_directory_path() / "toybox-tests-data-XXXXXX").string();
    if (mkdtemp(folder.data()) == nullptr) {
      ADD_FAILURE() << "cannot make a data folder for the run under " << folder;
      return;
    }
    data_home_ = folder;
    cleared_.emplace_back("XDG_DATA_HOME", folder.c_str());
  }
  void TearDown() override {
    cleared_.clear();
    if (data_home_) {
      std::error_code ignored;
      std::filesystem::remove_all(*data_home_, ignored);
    }
  }

 private:
  std::list<ScopedEnv> cleared_;  // a list: ScopedEnv stays where it was made
  std::optional<std::string> data_home_;
};

[[maybe_unused]] ::testing::Environment* const kRegistered =
    ::testing::AddGlobalTestEnvironment(new GameVariablesCleared);

}  // namespace
}  // namespace tb::testing
