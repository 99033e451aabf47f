// The parental gate at the door every address leaves by.
#include "services/audience/parental_gate.h"

#include <gtest/gtest.h>

#include "engine/world.h"
#include "services/audience/audience.h"
#include "services/audience/audience_screen.h"
#include "support/gate_answer.h"

namespace tb::audience {
namespace {

// Follows an address from OpenUrl through the parental gate to the list of addresses the system
// opened. Each gate test begins the audience first and installs the gate second, then answers
// through the screen's named buttons, working out the reply from the question's words. The gate's
// steps and the opened address land in one trace, so a test can compare the whole sequence at
// once.
struct Gate : ::testing::Test {
  HeadlessSystem system;
  World world;
  void SetUp() override {
    world.trace().KeepLines(true);
    system.SetTrace(&world.trace());
    world.SetSystem(&system);
  }
  AudienceScreen& screen() { return Screen(world); }
  // Presses one key per decimal digit, leftmost first: 42 gives GateKey4, then GateKey2. It does
  // not press GateOk, so the caller decides when the entry is judged.
  void Type(int n) {
    for (char c : std::to_string(n)) screen().press(std::string("GateKey") + c);
  }
  std::vector<std::string> Steps() {
    std::vector<std::string> out;
    // Gate lines give their step and other lines their kind, so an opened address shows up as
    // "url".
    for (const auto& l : world.trace().lines())
      out.push_back(l["kind"] == "gate" ? std::string(l["step"]) : std::string(l["kind"]));
    return out;
  }
};

TEST(GateWords, NumbersAndQuestionsReadAsWords) {
  EXPECT_EQ(NumberWords(0), "zero");
  EXPECT_EQ(NumberWords(13), "thirteen");
  EXPECT_EQ(NumberWords(40), "forty");
  EXPECT_EQ(NumberWords(99), "ninety-nine");
  // A fixed seed gives the same 200 questions on each run.
  std::mt19937 dice(1);
  for (int i = 0; i < 200; ++i) {
    const GateQuestion q = MakeQuestion(dice);
    EXPECT_EQ(q.words.find_first_of("0123456789"), std::string::npos) << q.words;
    // Solves the question from its words alone, so wording and stored answer must agree.
    EXPECT_EQ(testing::SolveGate(q.words), q.answer) << q.words;
    EXPECT_GE(q.answer, 22);  // two digits, never one a child may type by chance
    EXPECT_LE(q.answer, 99);
  }
}

TEST_F(Gate, GeneralAudienceOpensAtOnce) {
  Begin(world, Audience::General, false);
  InstallGate(world);
  EXPECT_TRUE(world.system().OpenUrl("https://example.org/"));
  EXPECT_EQ(system.opened, std::vector<std::string>{"https://example.org/"});
  EXPECT_FALSE(screen().shown);
}

TEST_F(Gate, OnlyARightAnswerOpensTheAddress) {
  Begin(world, Audience::Children, true);
  InstallGate(world);
  // Starts the list of steps here, so that nothing traced during set-up enters the comparison at
  // the end.
  world.trace().Clear();
  // True means only that the address was accepted; nothing has been opened yet, as the check on
  // the opened list shows.
  EXPECT_TRUE(world.system().OpenUrl("market://details?id=x")) << "taken, held at the door";
  EXPECT_FALSE(world.system().OpenUrl("javascript:alert(1)")) << "never openable";
  EXPECT_TRUE(system.opened.empty());
  ASSERT_TRUE(screen().shown);
  const std::string first = screen().shown->question;
  // Nothing typed: OK judges nothing.
  screen().press("GateOk");
  // A wrong answer: a fresh question, nothing opened.
  Type(testing::SolveGate(first) == 10 ? 11 : 10);
  screen().press("GateOk");
  EXPECT_TRUE(system.opened.empty());
  ASSERT_TRUE(screen().shown);
  EXPECT_TRUE(screen().shown->entry.empty());
  // A second address asked while the gate is up is not queued behind it.
  EXPECT_TRUE(world.system().OpenUrl("https://example.org/other"));
  // Reads the question again, because the wrong answer replaced the one copied into `first`.
  Type(testing::SolveGate(screen().shown->question));
  screen().press("GateOk");
  EXPECT_EQ(system.opened, std::vector<std::string>{"market://details?id=x"});
  EXPECT_FALSE(screen().shown);
  // The empty OK, the refused javascript address and the second address leave no step. The second
  // "shown" is the fresh question after the failure.
  EXPECT_EQ(Steps(), (std::vector<std::string>{"shown", "failed", "shown", "passed", "url"}));
}

TEST_F(Gate, ClosingOpensNothingAndTheNextAddressAsksAgain) {
  Begin(world, Audience::Mixed, std::nullopt);  // an answer not in yet: the gate stands
  InstallGate(world);
  world.trace().Clear();
  world.system().OpenUrl("https://example.org/a");
  // Leaves a digit behind, so the empty entry checked after reopening proves that closing discards
  // it.
  screen().press("GateKey4");
  screen().press("GateClose");
  EXPECT_FALSE(screen().shown);
  EXPECT_TRUE(system.opened.empty());
  world.system().OpenUrl("https://example.org/b");
  ASSERT_TRUE(screen().shown);
  EXPECT_TRUE(screen().shown->entry.empty());
  Type(testing::SolveGate(screen().shown->question));
  screen().press("GateOk");
  // The first address was given up on closing; the right answer opens only the one asked for last.
  EXPECT_EQ(system.opened, std::vector<std::string>{"https://example.org/b"});
  EXPECT_EQ(Steps(), (std::vector<std::string>{"shown", "closed", "shown", "passed", "url"}));
}

TEST_F(Gate, ServicesTakingOverKeepTheDoor) {
  Begin(world, Audience::Children, true);
  InstallGate(world);
  HeadlessSystem device;
  // InstallGate is not called again: once the new system is wired like the old one and set on the
  // world, the gate still holds its addresses.
  device.WireLike(system);
  world.SetSystem(&device);
  device.OpenUrl("https://example.org/");
  ASSERT_TRUE(screen().shown);
  Type(testing::SolveGate(screen().shown->question));
  screen().press("GateOk");
  // The answer opens the address on the system that was asked, not on the one the gate was first
  // installed over.
  EXPECT_TRUE(system.opened.empty());
  EXPECT_EQ(device.opened, std::vector<std::string>{"https://example.org/"});
}

}  // namespace
}  // namespace tb::audience
