/*
 * Pins how the worth of the two piles becomes the bar's fill and the marker's height. The piles
 * are filled directly or by real fetches, and the bar is then recalculated by a call to scorecal,
 * by the trys flag or in the course of a duel. The fill is the computer's sum minus the player's
 * plus 1, kept within 0 and 1, and the marker stands at 235 times the fill. The bar does not move
 * until the computer's firstime is true.
 */
#include <gtest/gtest.h>

#include <vector>

#include "modes/trading/item_worth.h"
#include "modes/trading/trading_world.h"

namespace toybox {
namespace {

using testing::TradingWorld;

// Puts items in a pile without moving a hand. A null pile ends only this helper and not the test
// that called it, because ASSERT_NE returns from the function it stands in.
void Pile(TradingWorld& t, tb::GameObject* pile, const std::vector<float>& worths) {
  ASSERT_NE(pile, nullptr);
  for (float w : worths) {
    t.world.CreateObject("Item", pile).AddComponent<objmainscore>()->score = w;
  }
}

TEST(ScoreBar, FillAndMarkerFollowThePiles) {
  struct Case {
    std::vector<float> player, computer;
    float fill, marker_y;
  };
  // First row: 0.3 - 0.5 + 1 = 0.8, and 0.8 * 235 = 188. Fourth row: 0.6 - (0.5 + 0.5) + 1 = 0.6,
  // and 0.6 * 235 = 141.
  const Case cases[] = {
      {{0.5f}, {0.3f}, 0.8f, 188.0f},
      {{0.2f}, {0.5f}, 1.0f, 235.0f},        // computer ahead: full
      {{}, {2.0f}, 1.0f, 235.0f},            // kept within 1
      {{0.5f, 0.5f}, {0.6f}, 0.6f, 141.0f},  // every item counts
      {{3.0f}, {}, 0.0f, 0.0f},              // kept within 0
  };
  for (const Case& c : cases) {
    TradingWorld t;
    Pile(t, t.screen().playeritem.get(), c.player);
    Pile(t, t.screen().enemitem.get(), c.computer);
    t.computer().firstime = true;
    const float marker_x = t.screen().mainbar->anchored_position().x;
    t.screen().scorecal();
    EXPECT_FLOAT_EQ(t.screen().bar->fill_amount(), c.fill);
    EXPECT_FLOAT_EQ(t.screen().mainbar->anchored_position().y, c.marker_y);
    EXPECT_FLOAT_EQ(t.screen().mainbar->anchored_position().x, marker_x);
  }
}

TEST(ScoreBar, APileChildWithoutAWorthCountsAsNothing) {
  TradingWorld t;
  Pile(t, t.screen().playeritem.get(), {0.5f});
  t.world.CreateObject("Decoration", t.screen().playeritem.get());
  Pile(t, t.screen().enemitem.get(), {0.3f});
  t.computer().firstime = true;
  t.screen().scorecal();
  EXPECT_FLOAT_EQ(t.screen().playerscore, 0.5f);
  EXPECT_FLOAT_EQ(t.screen().bar->fill_amount(), 0.8f);
}

TEST(ScoreBar, StandsStillUntilTheComputerHasAnswered) {
  TradingWorld t;
  Pile(t, t.screen().playeritem.get(), {0.5f});
  t.screen().scorecal();
  EXPECT_FLOAT_EQ(t.screen().bar->fill_amount(), 1.0f);
  EXPECT_FLOAT_EQ(t.screen().playerscore, 0.0f);

  // A request waits for the next frame.
  t.computer().firstime = true;
  t.screen().trys = true;
  EXPECT_FLOAT_EQ(t.screen().bar->fill_amount(), 1.0f);
  t.Frames(1);
  EXPECT_FALSE(t.screen().trys);
  // The computer's pile is empty, so the fill is 0 - 0.5 + 1 = 0.5.
  EXPECT_FLOAT_EQ(t.screen().bar->fill_amount(), 0.5f);
}

TEST(ScoreBar, ThePlayersFirstFetchLeavesItAndTheComputersAnswerMovesIt) {
  TradingWorld t;
  t.screen().btnobj(3);
  ASSERT_TRUE(t.RunUntil([&] { return t.player().goback; }));
  EXPECT_EQ(t.screen().playeritem->child_count(), 1u);
  EXPECT_FLOAT_EQ(t.screen().bar->fill_amount(), 1.0f);

  ASSERT_TRUE(t.RunUntil([&] { return t.computer().goback; }));
  ASSERT_EQ(t.screen().enemitem->child_count(), 1u);
  const float worth = t.screen().enemitem->child(0)->GetComponent<objmainscore>()->score;
  // The 0.5 is the worth of the player's item from button 3. The expected value is not clamped, so
  // the computer's item may not be worth more than that.
  EXPECT_FLOAT_EQ(t.screen().bar->fill_amount(), worth - 0.5f + 1.0f);
}

}  // namespace
}  // namespace toybox
