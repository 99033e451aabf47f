// The variables a player sets to steer the game (README: a content root, a font folder, a
// renderer, a window size, where F12 writes, start-up timing) would steer the tests too:
// every test runs the game as it ships, and a test about one of them sets it itself. They
// are cleared before the first test and put back after the last, so that whoever runs the
// tests, with whatever they have exported, gets the same results.
#include <gtest/gtest.h>

#include <list>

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
  }
  void TearDown() override { cleared_.clear(); }

 private:
  std::list<ScopedEnv> cleared_;  // a list: ScopedEnv stays where it was made
};

[[maybe_unused]] ::testing::Environment* const kRegistered =
    ::testing::AddGlobalTestEnvironment(new GameVariablesCleared);

}  // namespace
}  // namespace tb::testing
