#include <gtest/gtest.h>

#include <cmath>
#include <glm/geometric.hpp>
#include <string>

#include "modes/trading/trading_world.h"

namespace toybox {
namespace {

using testing::TradingWorld;

constexpr int kFramesPerSecond = 60;

TEST(ComputerDecision, ComparesTheFillWithNineTenthsInDouble) {
  struct Case {
    float fill;
    bool deals;
  };
  const Case cases[] = {
      {0.85f, true},
      {0.9f, true},  // 0.89999998 in 32-bit: below 0.9
      {std::nextafter(0.9f, 1.0f), false},
      {1.0f, false},
  };
  for (const Case& c : cases) {
    TradingWorld t;
    handctr& computer = t.computer();
    computer.firstime = true;
    t.screen().bar->SetFillAmount(c.fill);
    computer.enemcheck();
    EXPECT_EQ(computer.deal, c.deals) << c.fill;
    EXPECT_EQ(computer.gooddeal, c.deals) << c.fill;
    EXPECT_EQ(computer.add, !c.deals) << c.fill;
    EXPECT_FALSE(computer.go) << c.fill;
  }
}

TEST(ComputerDecision, FetchesFirstAndWhenAskedToAddWhateverTheBar) {
  TradingWorld t;
  handctr& computer = t.computer();
  t.screen().bar->SetFillAmount(0.5f);
  computer.gooddeal = true;
  computer.enemcheck();
  EXPECT_TRUE(computer.firstime);
  EXPECT_TRUE(computer.go);
  EXPECT_FALSE(computer.gooddeal);
  EXPECT_FALSE(computer.deal);

  computer.go = false;
  computer.doadd = true;
  computer.gooddeal = true;
  computer.enemcheck();
  EXPECT_TRUE(computer.go);
  EXPECT_FALSE(computer.doadd);
  EXPECT_FALSE(computer.gooddeal);
  EXPECT_FALSE(computer.deal);

  // Agreement already given is not given again.
  computer.go = false;
  computer.gooddeal = true;
  computer.enemcheck();
  EXPECT_FALSE(computer.deal);
  EXPECT_FALSE(computer.add);
}

TEST(HandDuel, PlayerAddGetsAFetchFromTheComputer) {
  TradingWorld t;
  t.OpeningTurn(0);
  t.screen().bar->SetFillAmount(0.5f);  // would be a deal, were it not for the add
  t.player().add = true;
  ASSERT_TRUE(t.RunUntil([&] { return t.computer().go; }));
  EXPECT_EQ(t.LogCount("add"), 1);
  EXPECT_FALSE(t.computer().deal);
  ASSERT_TRUE(t.RunUntil([&] { return t.BothAtRest(); }));
  EXPECT_EQ(t.screen().enemitem->child_count(), 2u);
}

// Each fetched copy goes beside the ones before it, alternating sides of the fetch point,
// then a new row: a pile shows every item it holds.
TEST(HandDuel, PilesFanOutSoEveryItemShows) {
  const glm::vec3 point{1, 2, 3}, step{0.5f, 0.25f, 0};
  struct Case {
    std::size_t n;
    glm::vec3 at;
  };
  const Case cases[] = {{0, {1, 2, 3}},       {1, {1.5f, 2, 3}},  {2, {0.5f, 2, 3}},
                        {3, {2, 2, 3}},       {6, {-0.5f, 2, 3}}, {7, {1, 2.25f, 3}},
                        {8, {1.5f, 2.25f, 3}}};
  for (const Case& c : cases) {
    EXPECT_LT(glm::distance(handctr::PileSlot(point, step, c.n), c.at), 1e-6f) << c.n;
  }

  // In the scene: three fetches each way, no copy on top of another.
  TradingWorld t;
  t.OpeningTurn(0);
  for (int i = 1; i < 3; ++i) {
    t.player().add = true;  // the computer answers an add with a fetch
    ASSERT_TRUE(t.RunUntil([&] { return t.BothAtRest(); }));
    t.screen().btnobj(i);
    ASSERT_TRUE(t.RunUntil([&] { return t.player().goback; }));
    ASSERT_TRUE(t.RunUntil([&] { return t.BothAtRest(); }));
  }
  for (tb::GameObject* pile : {t.screen().playeritem.get(), t.screen().enemitem.get()}) {
    ASSERT_NE(pile, nullptr);
    const auto& items = pile->transform().children();
    ASSERT_GE(items.size(), 3u) << pile->name();
    for (std::size_t a = 0; a < items.size(); ++a) {
      for (std::size_t b = a + 1; b < items.size(); ++b) {
        EXPECT_GT(glm::distance(items[a]->position(), items[b]->position()), 0.5f)
            << pile->name() << " items " << a << " and " << b;
      }
    }
  }
}

TEST(HandDuel, DealAtEightyFiveHundredthsWinsWithTheWinPanelLate) {
  TradingWorld t;
  t.OpeningTurn(3);
  t.screen().bar->SetFillAmount(0.85f);
  t.Tap("Deal");
  handctr& player = t.player();
  handctr& computer = t.computer();
  ASSERT_TRUE(t.RunUntil([&] { return player.stopall; }));
  // The computer agreed when the player came back; its own deal gesture is still under way.
  EXPECT_TRUE(computer.gooddeal);
  EXPECT_TRUE(computer.deal);
  EXPECT_EQ(t.Plays("trading_deal"), 0);

  tb::GameObject& right = *player.righthand.get();
  ASSERT_TRUE(t.RunUntil([&] { return player.scdmove; }));
  const std::uint64_t reached = t.world.frame();
  // It reached the first waypoint and, in the same frame, took its first step beyond it.
  EXPECT_NEAR(glm::distance(right.transform().position(), player.firstgo->transform().position()),
              player.speed * TradingWorld::kStep, 1e-5f);
  EXPECT_EQ(t.FirstPlayFrame("trading_deal"), reached);
  EXPECT_EQ(t.FirstPlayFrame("trading_win"), reached);

  tb::ParticleSystem& particles = *t.store().p1;
  tb::GameObject& panel = *t.screen().winpanel.get();
  ASSERT_TRUE(t.RunUntil([&] { return particles.is_playing(); }, 1.0));
  EXPECT_NEAR(static_cast<double>(t.world.frame() - reached), 0.3 * kFramesPerSecond, 1.0);
  EXPECT_FALSE(panel.active_self());
  ASSERT_TRUE(t.RunUntil([&] { return panel.active_self(); }, 4.0));
  EXPECT_NEAR(static_cast<double>(t.world.frame() - reached), 2.8 * kFramesPerSecond, 1.0);

  // The right hand and both piles go on to the second waypoint; the sounds stay single.
  t.Seconds(3.0);
  const glm::vec3 second = player.secondgo->transform().position();
  EXPECT_EQ(right.transform().position(), second);
  EXPECT_EQ(t.screen().playeritem->transform().position(), second);
  EXPECT_EQ(t.screen().enemitem->transform().position(), second);
  EXPECT_EQ(t.Plays("trading_deal"), 1);
  EXPECT_EQ(t.Plays("trading_win"), 1);
  EXPECT_EQ(t.Plays("trading_end"), 0);
  EXPECT_FALSE(t.screen().losepanel->active_self());
}

TEST(HandDuel, DealAtNinetyFiveHundredthsGetsAnAddAndAgreementWaits) {
  TradingWorld t;
  t.OpeningTurn(0);
  t.screen().bar->SetFillAmount(0.95f);
  t.Tap("Deal");
  handctr& player = t.player();
  ASSERT_TRUE(t.RunUntil([&] { return t.computer().add; }));
  ASSERT_TRUE(t.RunUntil([&] { return t.BothAtRest(); }));
  EXPECT_TRUE(player.gooddeal);
  EXPECT_FALSE(t.computer().gooddeal);
  EXPECT_FALSE(player.stopall);

  // A fetch by the player takes back both agreements (each frame of it); one by the
  // computer only its own.
  t.screen().btnobj(0);
  t.Frames(1);
  EXPECT_FALSE(player.gooddeal);
  t.computer().gooddeal = true;
  t.Frames(1);
  EXPECT_FALSE(t.computer().gooddeal);
  ASSERT_TRUE(t.RunUntil([&] { return t.BothAtRest(); }));

  player.gooddeal = false;
  t.computer().gooddeal = true;
  t.computer().go = true;
  t.Frames(1);
  EXPECT_FALSE(t.computer().gooddeal);
  player.gooddeal = true;
  t.Frames(1);
  ASSERT_TRUE(t.computer().go);
  EXPECT_TRUE(player.gooddeal);

  // An add by the player takes back its agreement too.
  ASSERT_TRUE(t.RunUntil([&] { return t.BothAtRest(); }));
  t.computer().gooddeal = false;
  ASSERT_TRUE(player.gooddeal);
  t.Tap("Add");
  ASSERT_TRUE(player.add);
  EXPECT_FALSE(player.gooddeal);
}

// A deal the computer turns down shows it: a cross by its hand with a short knock, for a
// moment, before it asks for more; an add it answers the same way shows nothing.
TEST(HandDuel, ARefusedDealShowsACrossAndAKnockForAMoment) {
  for (const char* press : {"Deal", "Add"}) {
    SCOPED_TRACE(press);
    const bool refused = std::string(press) == "Deal";
    TradingWorld t;
    t.OpeningTurn(0);
    tb::GameObject* sign = t.computer().refused.get();
    ASSERT_NE(sign, nullptr);
    EXPECT_FALSE(sign->active_self());
    t.screen().bar->SetFillAmount(0.95f);
    t.Tap(press);
    ASSERT_TRUE(t.RunUntil([&] { return t.computer().add || t.computer().go; }));
    EXPECT_EQ(sign->active_self(), refused);
    EXPECT_EQ(t.Plays("trading_refuse"), refused ? 1 : 0);
    t.Seconds(handctr::kRefusedSeconds + 0.1);
    EXPECT_FALSE(sign->active_self());
  }
}

TEST(HandDuel, EndingStopsAtTheEndPointAndLosesWithTheLosePanelLate) {
  TradingWorld t;
  t.OpeningTurn(1);
  const int taps_before = t.Plays("trading_tap");
  t.Tap("End");
  handctr& player = t.player();
  ASSERT_TRUE(player.end);
  int gesture_frames = 0;
  ASSERT_TRUE(t.RunUntil([&] {
    if (player.stopall) return true;
    ++gesture_frames;
    return false;
  }));
  // "tap" is asked for on every frame of the gesture, the frame of the tap's release included.
  EXPECT_EQ(t.Plays("trading_tap") - taps_before, gesture_frames + 1);
  EXPECT_EQ(player.transform().position(), player.endtr->transform().position());
  EXPECT_TRUE(player.end);
  EXPECT_FALSE(player.goback);

  ASSERT_TRUE(t.RunUntil([&] { return player.scdmove; }));
  const std::uint64_t reached = t.world.frame();
  EXPECT_EQ(t.FirstPlayFrame("trading_end"), reached);
  tb::GameObject& panel = *t.screen().losepanel.get();
  ASSERT_TRUE(t.RunUntil([&] { return panel.active_self(); }, 3.0));
  EXPECT_NEAR(static_cast<double>(t.world.frame() - reached), 1.5 * kFramesPerSecond, 1.0);

  t.Seconds(2.0);
  EXPECT_EQ(t.Plays("trading_end"), 1);
  EXPECT_EQ(t.Plays("trading_deal"), 0);
  EXPECT_EQ(t.Plays("trading_win"), 0);
  EXPECT_EQ(player.transform().position(), player.endtr->transform().position());
  EXPECT_FALSE(t.screen().winpanel->active_self());
}

TEST(HandDuel, AHandOfSpeedZeroNeverArrives) {
  TradingWorld t;
  handctr& player = t.player();
  const glm::vec3 start = player.transform().position();
  player.speed = 0.0f;
  t.screen().btnobj(2);
  t.Seconds(5.0);
  EXPECT_TRUE(player.go);
  EXPECT_FALSE(player.goback);
  EXPECT_FALSE(player.firstime);
  EXPECT_EQ(player.transform().position(), start);
  EXPECT_EQ(t.screen().playeritem->child_count(), 0u);
  EXPECT_EQ(t.Plays("trading_move"), 0);

  // The computer's gestures too.
  handctr& computer = t.computer();
  computer.speed = 0.0f;
  computer.add = true;
  t.Seconds(2.0);
  EXPECT_TRUE(computer.add);
  EXPECT_FALSE(computer.goback);
  EXPECT_EQ(t.LogCount("add"), 0);
}

}  // namespace
}  // namespace toybox
