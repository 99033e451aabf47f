// The audience setting and the age screen's answers.
#include "services/audience/audience.h"

#include <gtest/gtest.h>

#include "engine/world.h"
#include "services/audience/age_screen.h"
#include "services/audience/audience_screen.h"

namespace tb::audience {
namespace {

// Checks the audience names, the under-13 judgement, the answer a world holds, and the layout of
// the screens' controls. The two tests with a World begin it as Mixed with no answer yet; one then
// settles the answer directly, the other presses the age screen's named buttons until AgeOk does
// so. Both read the outcome back from the world's audience state.
TEST(Audience, NamesRoundTripAndNothingElseParses) {
  for (Audience a : {Audience::General, Audience::Children, Audience::Mixed})
    EXPECT_EQ(ParseAudience(ToString(a)), a);
  for (const char* bad : {"", "General", "kids", "children ", "adult"})
    EXPECT_FALSE(ParseAudience(bad)) << bad;
  // Mixed ranks between the other two, which is not the order the loop above lists them in.
  EXPECT_LT(Protection(Audience::General), Protection(Audience::Mixed));
  EXPECT_LT(Protection(Audience::Mixed), Protection(Audience::Children));
}

TEST(Audience, AnAgeOrABirthYearTellsUnder13) {
  struct Case {
    const char* entry;
    std::optional<bool> under13;
  };
  // Up to three digits are judged as an age from 1 to 120, four digits as a birth year. Against
  // 2027, "2014" gives 13 but may still be 12, so it counts as under 13; "2013" gives at least 13.
  // "1907" gives 120, the oldest accepted.
  const Case cases[] = {
      {"7", true},
      {"07", true},
      {"12", true},
      {"13", false},
      {"45", false},
      {"120", false},
      {"0", std::nullopt},
      {"121", std::nullopt},
      {"", std::nullopt},
      {"2020", true},
      {"2014", true},  // 12 or 13 in 2027: the birthday is unknown
      {"2013", false},
      {"1980", false},
      {"1907", false},
      {"1906", std::nullopt},  // 121 years ago
      {"2028", std::nullopt},  // not born yet
      {"12345", std::nullopt},
      {"1a", std::nullopt},
  };
  // The year is passed in, so the expected results do not shift with the clock.
  for (const Case& c : cases) EXPECT_EQ(Under13(c.entry, 2027), c.under13) << c.entry;
}

TEST(Audience, WaitingWorkRunsOnceWhenTheAnswerComes) {
  World world;
  world.trace().KeepLines(true);
  Begin(world, Audience::Mixed, std::nullopt);
  Announce(world);
  EXPECT_TRUE(Families(world)) << "an answer not yet in counts as the families treatment";
  std::vector<bool> seen;
  WhenKnown(world, [&](bool f) { seen.push_back(f); });
  EXPECT_TRUE(seen.empty());
  Settle(world, false);
  Settle(world, true);  // once known, it stays
  EXPECT_EQ(seen, std::vector<bool>{false});
  EXPECT_FALSE(Families(world));
  WhenKnown(world, [&](bool f) { seen.push_back(f); });  // known: at once
  // The second entry comes from the second callback; the first one did not run again.
  EXPECT_EQ(seen, (std::vector<bool>{false, false}));
  const auto& lines = world.trace().lines();
  // The repeated Settle and both WhenKnown calls leave no line of their own.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0]["kind"], "audience");
  EXPECT_EQ(lines[0]["audience"], "mixed");
  EXPECT_TRUE(lines[0]["families"].is_null());
  EXPECT_EQ(lines[1]["families"], false);
}

TEST(Audience, AgeScreenKeepsOnlyTheOutcomeAndSettles) {
  World world;
  MemoryPrefsStore store;
  Prefs prefs(store);
  world.SetPrefs(&prefs);
  Begin(world, Audience::Mixed, std::nullopt);
  AskAge(world);
  AudienceScreen& screen = Screen(world);
  ASSERT_TRUE(screen.shown);
  EXPECT_EQ(screen.shown->kind, AudienceScreen::Kind::Age);
  EXPECT_TRUE(screen.shown->entry.empty()) << "no default answer";
  // This press does not count as a refusal either: the count is still 1 after the real one below.
  screen.press("AgeOk");  // nothing typed: nothing judged
  EXPECT_TRUE(screen.shown);
  // The fifth 9 is ignored. Four digits read as a year, and 9999 lies in the future, so AgeOk
  // refuses it.
  for (const char* k : {"AgeKey9", "AgeKey9", "AgeKey9", "AgeKey9", "AgeKey9"}) screen.press(k);
  EXPECT_EQ(screen.shown->entry, "9999") << "at most four digits";
  screen.press("AgeOk");  // not an age, not a year
  ASSERT_TRUE(screen.shown);
  EXPECT_TRUE(screen.shown->entry.empty());
  EXPECT_EQ(screen.shown->refusals, 1);
  EXPECT_FALSE(prefs.HasKey(kAgeAnswerKey));
  // The entry goes "3", "34", "3", "30".
  screen.press("AgeKey3");
  screen.press("AgeKey4");
  screen.press("AgeDelete");
  screen.press("AgeKey0");
  EXPECT_EQ(screen.shown->entry, "30");
  screen.press("AgeOk");
  EXPECT_FALSE(screen.shown);
  // The default of -1 tells a missing key from a stored 0, the outcome for 13 and over.
  EXPECT_EQ(prefs.GetInt(kAgeAnswerKey, -1), 0);
  EXPECT_EQ(State(world).families, false);
}

// Their size and distance from the banners are walked with every scene's controls
// (tests/frontend/render/target_size_test.cpp); here, that no two share a spot.
TEST(Audience, NoTwoControlsOverlap) {
  for (auto kind : {AudienceScreen::Kind::Age, AudienceScreen::Kind::Gate}) {
    const auto controls = Controls(kind, 720, 1280);
    // Fixes the count first, so an empty or shortened list cannot pass the overlap check below.
    ASSERT_EQ(controls.size(), kind == AudienceScreen::Kind::Gate ? 14u : 13u);
    for (std::size_t i = 1; i < controls.size(); ++i) {
      const auto& r = controls[i].rect;
      for (std::size_t j = 1; j < i; ++j) {
        const auto& o = controls[j].rect;
        // Rects are x, y, width, height. Edges that touch count as apart: x 100 with width 50
        // clears a neighbour at x 150.
        const bool apart = r[0] + r[2] <= o[0] || o[0] + o[2] <= r[0] || r[1] + r[3] <= o[1] ||
                           o[1] + o[3] <= r[1];
        EXPECT_TRUE(apart) << controls[i].name << " overlaps " << controls[j].name;
      }
    }
  }
}

}  // namespace
}  // namespace tb::audience
