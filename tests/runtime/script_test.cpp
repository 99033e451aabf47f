/*
 * Checks how a JSON script is parsed into timed steps and how a runner plays them into a test
 * world. ParseScript returns the steps already sorted, or nothing plus an error text naming the
 * faulty step. The runner is then given the current time before each frame and carries out what is
 * due, and the world step that follows makes the pushed keys visible. Tests must therefore call
 * BeforeFrame first and Step second.
 */
#include "runtime/script.h"

#include <gtest/gtest.h>

#include <string>
#include <variant>

#include "engine/input.h"
#include "runtime/script_runner.h"
#include "support/test_world.h"

namespace toybox::runtime {
namespace {

TEST(Script, StepsRunSortedByTimeAndInFileOrderAtTheSameTime) {
  std::string error;
  auto script = ParseScript(R"([
    {"at": 9, "tap": "PlayButton"},
    {"at": 8, "call": {"component": "mainMenu", "command": "playBtn"}},
    {"at": 9, "key": "A"},
    {"at": 1, "drag": {"from": [10, 20], "to": "Bin", "seconds": 0.5}}
  ])",
                            &error);
  ASSERT_TRUE(script) << error;
  ASSERT_EQ(script->steps.size(), 4u);
  // The number is the step's place in the file, counted from 1, and survives sorting: times 9, 8,
  // 9, 1 give the order 4, 2, 1, 3, with the tap before the key because both are at 9.
  EXPECT_EQ(script->steps[0].number, 4);
  EXPECT_EQ(script->steps[1].number, 2);
  EXPECT_EQ(script->steps[2].number, 1);
  EXPECT_EQ(script->steps[3].number, 3);
  const auto& drag = std::get<DragAction>(script->steps[0].action);
  EXPECT_EQ(drag.from.point, glm::vec2(10, 20));
  EXPECT_EQ(drag.to.object, "Bin");
  const auto& call = std::get<CallAction>(script->steps[1].action);
  EXPECT_EQ(call.component, "mainMenu");
  EXPECT_EQ(call.command, "playBtn");
  // The call names no "args", yet the action still carries an array, so its users need no separate
  // case for a missing one.
  EXPECT_TRUE(call.args.is_array());
}

// Each expected text is looked for inside the error, so a message may say more than is listed
// here.
TEST(Script, BadStepsAreNamedByTheirPlace) {
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"[", "malformed JSON"},
      {R"({"at": 1})", "expected a JSON array of steps"},
      {R"([{"tap": "X"}])", "step 1: missing \"at\""},
      {R"([{"at": -1, "tap": "X"}])", "step 1: \"at\" must be a number of seconds >= 0"},
      {R"([{"at": 1, "tap": "X"}, {"at": 2}])", "step 2: no action"},
      {R"([{"at": 1, "fly": "X"}])", "step 1: unknown action \"fly\""},
      {R"([{"at": 1, "tap": "X", "key": "A"}])", "step 1: more than one action"},
      {R"([{"at": 1, "call": {"component": "mainMenu"}}])", "step 1: call"},
      {R"([{"at": 1, "drag": {"from": "A", "to": "B"}}])", "step 1: drag: \"seconds\""},
      {R"([{"at": 1, "offline": "yes"}])", "step 1: offline: expected true or false"},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_FALSE(ParseScript(c.text, &error)) << c.text;
    EXPECT_NE(error.find(c.error), std::string::npos) << c.text << " -> " << error;
  }
}

// Steps added to a running script (a page's console does this) count their "at" from the
// moment they are added and take their place among the steps still to come.
TEST(ScriptRunner, AppendedStepsRunFromNowInOrder) {
  tb::testing::TestWorld t;
  std::string error;
  auto script = ParseScript(R"([{"at": 1, "key": "A"}])", &error);
  // An assertion that stops the test, because the script is dereferenced right after.
  ASSERT_TRUE(script) << error;
  ScriptRunner runner(std::move(*script), t.world, t.system, {});
  ASSERT_TRUE(runner.BeforeFrame(0.5, &error)) << error;
  t.world.Step(tb::testing::TestWorld::kStep);  // the frame sees the keys pushed before it
  auto more = ParseScript(R"([{"at": 1, "key": "C"}, {"at": 0, "key": "B"}])", &error);
  ASSERT_TRUE(more) << error;
  // With 0.5 as the moment of adding, C falls due at 1.5 and B at 0.5, so the running A, due at 1,
  // lands between them.
  runner.Append(std::move(*more), 0.5);
  const tb::Input& input = t.world.input();
  // The same time is passed again on purpose: B is due at exactly 0.5 and has to run without the
  // clock moving on.
  ASSERT_TRUE(runner.BeforeFrame(0.5, &error)) << error;
  t.world.Step(tb::testing::TestWorld::kStep);  // the frame sees the keys pushed before it
  EXPECT_TRUE(input.KeyPressed("B"));
  EXPECT_FALSE(input.KeyPressed("A"));
  ASSERT_TRUE(runner.BeforeFrame(1.0, &error)) << error;
  t.world.Step(tb::testing::TestWorld::kStep);  // the frame sees the keys pushed before it
  EXPECT_TRUE(input.KeyPressed("A"));
  EXPECT_FALSE(input.KeyPressed("C"));
  // A has run but C is still to come, so an appended step keeps the runner from finishing.
  EXPECT_FALSE(runner.finished());
  ASSERT_TRUE(runner.BeforeFrame(1.5, &error)) << error;
  t.world.Step(tb::testing::TestWorld::kStep);  // the frame sees the keys pushed before it
  EXPECT_TRUE(input.KeyPressed("C"));
  EXPECT_TRUE(runner.finished());
}

}  // namespace
}  // namespace toybox::runtime
