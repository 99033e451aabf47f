/*
 * Checks when taps on scene objects and presses of the item buttons reach the player's hand. Both
 * work through fields of handctr: a tap sets add, deal or end, btnobj sets go and objinst, and the
 * hand carries them out over later frames. The tests therefore read a flag right after the action
 * to learn whether it was accepted, and use RunUntil to wait for the outcome. Tests that need a
 * tap accepted call OpeningTurn first, because taps count only after the player's first fetch.
 */
#include "modes/trading/tap_reader.h"

#include <gtest/gtest.h>

#include "modes/trading/trading_world.h"

namespace toybox {
namespace {

using testing::TradingWorld;

TEST(TapReader, NothingBeforeThePlayersFirstFetchOrOffTheTapLayers) {
  TradingWorld t;
  t.Tap("Deal");
  EXPECT_FALSE(t.player().deal);
  EXPECT_EQ(t.LogCount("Deal"), 0);

  t.OpeningTurn(0);
  t.Tap("Table");  // on a layer the mask leaves out
  EXPECT_EQ(t.LogCount("Table"), 0);
  // With no layer in the mask, even a gesture object goes unread after the opening turn.
  t.world.FindObjectOfType<maycam>()->mnlayer = 0;
  t.Tap("Deal");
  EXPECT_FALSE(t.player().deal);
  EXPECT_EQ(t.LogCount("Deal"), 0);
}

TEST(TapReader, EachGestureObjectSetsItsFlagWhenBothHandsRest) {
  struct Case {
    const char* object;
    const char* line;
    // A pointer to member lets one loop check a different flag of the hand for each row.
    bool handctr::*flag;
  };
  const Case cases[] = {
      {"Add", "playeradd", &handctr::add},
      {"Deal", "playerdeal", &handctr::deal},
      {"End", "end", &handctr::end},
  };
  for (const Case& c : cases) {
    TradingWorld t;
    t.OpeningTurn(0);
    t.Tap(c.object);
    EXPECT_EQ(t.LogCount(c.object), 1) << c.object;
    EXPECT_EQ(t.LogCount(c.line), 1) << c.object;
    EXPECT_TRUE(t.player().*c.flag) << c.object;
  }
}

TEST(TapReader, TapsAreIgnoredWhileEitherHandMoves) {
  TradingWorld t;
  t.OpeningTurn(0);
  handctr& player = t.player();
  handctr& computer = t.computer();

  // The computer hand fetching, then returning.
  computer.go = true;
  t.Tap("Deal");
  EXPECT_FALSE(player.deal);
  ASSERT_TRUE(t.RunUntil([&] { return computer.goback; }));
  t.Tap("Add");
  EXPECT_FALSE(player.add);
  ASSERT_TRUE(t.RunUntil([&] { return t.BothAtRest(); }));

  // The player hand fetching, then returning (the computer answers after).
  t.screen().btnobj(1);
  t.Tap("Deal");
  EXPECT_FALSE(player.deal);
  ASSERT_TRUE(t.RunUntil([&] { return player.goback; }));
  t.Tap("End");
  EXPECT_FALSE(player.end);
  // Refused taps must leave no gesture line in the log either.
  EXPECT_EQ(t.LogCount("playerdeal") + t.LogCount("playeradd") + t.LogCount("end"), 0);

  // The player hand on its add gesture: a deal tap is refused, the add goes on.
  ASSERT_TRUE(t.RunUntil([&] { return t.BothAtRest(); }));
  t.Tap("Add");
  ASSERT_TRUE(player.add);
  t.Tap("Deal");
  EXPECT_FALSE(player.deal);
}

TEST(ItemButtons, RefusedWhileThePlayerHandFetchesOrReturns) {
  TradingWorld t;
  handctr& player = t.player();
  t.screen().btnobj(2);
  ASSERT_TRUE(player.go);
  t.screen().btnobj(0);
  // Still the index of the first button: a refused press must not swap the item of a hand already
  // on its way.
  EXPECT_EQ(player.objinst, 2);
  ASSERT_TRUE(t.RunUntil([&] { return player.goback; }));
  t.screen().btnobj(1);
  EXPECT_FALSE(player.go);
  EXPECT_EQ(player.objinst, 2);
  ASSERT_TRUE(t.RunUntil([&] { return !player.goback; }));
  ASSERT_EQ(t.screen().playeritem->child_count(), 1u);
  EXPECT_EQ(t.screen().playeritem->child(0)->name(), "Robot");
}

TEST(ItemButtons, AButtonDuringAGestureFetchesFirstAndTheGestureResumes) {
  TradingWorld t;
  t.OpeningTurn(0);
  handctr& player = t.player();
  t.Tap("Add");
  ASSERT_TRUE(player.add);
  t.Frames(3);
  t.screen().btnobj(3);
  ASSERT_TRUE(player.go);
  ASSERT_TRUE(t.RunUntil([&] { return player.goback; }));
  EXPECT_TRUE(player.add);  // still wanted
  // One item from the opening turn and one from this button.
  EXPECT_EQ(t.screen().playeritem->child_count(), 2u);
  // "add" is logged when the gesture finishes, unlike "playeradd", which comes with the tap.
  EXPECT_EQ(t.LogCount("add"), 0);
  ASSERT_TRUE(t.RunUntil([&] { return t.LogCount("add") == 1; }));
  EXPECT_FALSE(player.add);
  // The computer may still hold the request in doadd, or may already be fetching for it with go
  // set.
  EXPECT_TRUE(t.computer().doadd || t.computer().go);
}

TEST(ItemButtons, NeitherButtonsNorTapsHoldBackTheEndGesture) {
  TradingWorld t;
  t.OpeningTurn(0);
  handctr& player = t.player();
  t.Tap("End");
  ASSERT_TRUE(player.end);
  t.screen().btnobj(1);
  EXPECT_FALSE(player.go);
  t.Tap("Deal");
  EXPECT_FALSE(player.deal);
  ASSERT_TRUE(t.RunUntil([&] { return player.stopall; }, 3.0));
  EXPECT_EQ(t.screen().playeritem->child_count(), 1u);
}

TEST(ItemButtons, AnIndexPastTheTemplatesFetchesNothingAndTheDuelGoesOn) {
  TradingWorld t;
  t.screen().btnobj(7);
  // The missing template costs only the copy: the hand still makes its trip and sets firstime, so
  // the computer gives its answer.
  ASSERT_TRUE(t.RunUntil([&] { return t.computer().firstime && t.BothAtRest(); }));
  EXPECT_EQ(t.screen().playeritem->child_count(), 0u);
  EXPECT_EQ(t.LogCount("TRADING: no item template 7 to fetch"), 1);
  EXPECT_TRUE(t.player().firstime);
  EXPECT_EQ(t.screen().enemitem->child_count(), 1u);
}

}  // namespace
}  // namespace toybox
