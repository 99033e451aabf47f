/*
 * Pins down the analytics side of the ad layer: the number of each AdmobEvents value, the name
 * sent for it, and where a sent event ends up. The first test walks a table and needs no ad world.
 * The others call the log helpers directly and look at three outputs: the analytics list, the
 * debug log and the trace. The numbers fixed here are the ones the banner, interstitial and
 * rewarded tests list, so moving a value breaks those as well.
 */
#include <gtest/gtest.h>

#include "ads/ad_layer_fixture.h"
#include "ads/logging.h"

namespace toybox::testing {
namespace {

// Every value in its order, with the name the dashboards count (or none): a swapped pair or
// a changed letter anywhere fails here.
TEST(AdmobEvents, EveryNameIsSpelledAsTheDashboardsCountIt) {
  // A row's position is its expected number, and nullptr marks a value that must have no name.
  // Spellings are compared as sent: interstitial and rewarded names say NoInventery, banner names
  // say NoInventory, and evening them out would fail the test. From row 2 to row 85 the tiers H, M
  // and L of one event sit together; from row 86 the grouping is by tier instead, so 86, 87 and 88
  // are H displayed, closed and reward, and 89 starts M.
  const std::vector<std::pair<AdmobEvents, const char*>> table = {
      {AdmobEvents::Initializing, "AdmobInitializing"},
      {AdmobEvents::Initialized, "AdmobInitialized"},
      {AdmobEvents::LoadInterstitial_High_Ecpm, "Admob_iAd_LoadRequest_H_Ecpm"},
      {AdmobEvents::LoadInterstitial_Medium_Ecpm, "Admob_iAd_LoadRequest_M_Ecpm"},
      {AdmobEvents::LoadIntersitiatial_Low_Ecpm, "Admob_iAd_LoadRequest_L_Ecpm"},
      {AdmobEvents::ShowInterstitial_High_Ecpm, "Admob_iAd_ShowCall_H_Ecpm"},
      {AdmobEvents::ShowInterstitial_Medium_Ecpm, "Admob_iAd_ShowCall_M_Ecpm"},
      {AdmobEvents::ShowIntersititial_Low_Ecpm, "Admob_iAd_ShowCall_L_Ecpm"},
      {AdmobEvents::Interstitial_WillDisplay_High_Ecpm, "Admob_iAd_WillDisplay_H_Ecpm"},
      {AdmobEvents::Interstitial_WillDisplay_Medium_Ecpm, "Admob_iAd_WillDisplay_M_Ecpm"},
      {AdmobEvents::Interstitial_WillDisplay_Low_Ecpm, "Admob_iAd_WillDisplay_L_Ecpm"},
      {AdmobEvents::Interstitial_Displayed_High_Ecpm, "Admob_iAd_Displayed_H_Ecpm"},
      {AdmobEvents::Interstilial_Displayed_Medium_Ecpm, "Admob_iAd_Displayed_M_Ecpm"},
      {AdmobEvents::Interstital_Displayed_Low_Ecpm, "Admob_iAd_Displayed_L_Ecpm"},
      {AdmobEvents::Interstitial_NoInventory_High_Ecpm, "Admob_iAd_NoInventery_H_Ecpm"},
      {AdmobEvents::Interstilial_NoInventory_Medium_Ecpm, "Admob_iAd_NoInventery_M_Ecpm"},
      {AdmobEvents::Interstitial_NoInventory_Low_Ecpm, "Admob_iAd_NoInventery_L_Ecpm"},
      {AdmobEvents::Interstitial_Closed_High_Ecpm, "Admob_iAd_Closed_H_Ecpm"},
      {AdmobEvents::Interstitial_Closed_Medium_Ecpm, "Admob_iAd_Closed_M_Ecpm"},
      {AdmobEvents::Interstitial_Closed_Low_Ecpm, "Admob_iAd_Closed_L_Ecpm"},
      {AdmobEvents::Interstitial_Loaded_High_Ecpm, "Admob_iAd_Loaded_H_Ecpm"},
      {AdmobEvents::Interstitial_Loaded_Medium_Ecpm, "Admob_iAd_Loaded_M_Ecpm"},
      {AdmobEvents::Interstitial_Loaded_Low_Ecpm, "Admob_iAd_Loaded_L_Ecpm"},
      {AdmobEvents::SmallBanner_Load_HighEcpm, "Admob_AB_LoadRequest_H_Ecpm"},
      {AdmobEvents::SmallBanner_Load_MediumEcpm, "Admob_AB_LoadRequest_M_Ecpm"},
      {AdmobEvents::SmallBanner_Load_LowEcpm, "Admob_AB_LoadRequest_L_Ecpm"},
      {AdmobEvents::SmallBanner_Show_HighEcpm, "Admob_AB_ShowCall_H_Ecpm"},
      {AdmobEvents::SmallBanner_Show_MediumEcpm, "Admob_AB_ShowCall_M_Ecpm"},
      {AdmobEvents::SmallBanner_Show_LowEcpm, "Admob_AB_ShowCall_L_Ecpm"},
      {AdmobEvents::SmallBanner_Loaded_HighEcpm, "Admob_AB_Loaded_H_Ecpm"},
      {AdmobEvents::SmallBannner_Loaded_MediumEcpm, "Admob_AB_Loaded_M_Ecpm"},
      {AdmobEvents::SmallBanner_Loaded_LowEcpm, "Admob_AB_Loaded_L_Ecpm"},
      {AdmobEvents::SmallBanner_Displayed_HighEcpm, "Admob_AB_Displayed_H_Ecpm"},
      {AdmobEvents::SmallBanner_Displayed_MediumEcpm, "Admob_AB_Displayed_M_Ecpm"},
      {AdmobEvents::SmallBanner_Displayed_LowEcpm, "Admob_AB_Displayed_L_Ecpm"},
      {AdmobEvents::SmallBanner_NoInventory_HighEcpm, "Admob_AB_NoInventory_H_Ecpm"},
      {AdmobEvents::SmallBanner_NoInventory_MediumEcpm, "Admob_AB_NoInventory_M_Ecpm"},
      {AdmobEvents::SmallBanner_NoInventory_LowEcpm, "Admob_AB_NoInventory_L_Ecpm"},
      {AdmobEvents::MediumBanner_Load_HighEcpm, "Admob_MB_LoadRequest_H_Ecpm"},
      {AdmobEvents::MediumBanner_Load_MediumEcpm, "Admob_MB_LoadRequest_M_Ecpm"},
      {AdmobEvents::MediumBanner_Load_LowEcpm, "Admob_MB_LoadRequest_L_Ecpm"},
      {AdmobEvents::MediumBanner_Show_HighEcpm, "Admob_MB_ShowCall_H_Ecpm"},
      {AdmobEvents::MediumBanner_Show_MediumEcpm, "Admob_MB_ShowCall_M_Ecpm"},
      {AdmobEvents::MediumBanner_Show_LowEcpm, "Admob_MB_ShowCall_L_Ecpm"},
      {AdmobEvents::MediumBanner_Loaded_HighEcpm, "Admob_MB_Loaded_H_Ecpm"},
      {AdmobEvents::MediumBanner_Loaded_MediumEcpm, "Admob_MB_Loaded_M_Ecpm"},
      {AdmobEvents::MediumBanner_Loaded_LowEcpm, "Admob_MB_Loaded_L_Ecpm"},
      {AdmobEvents::MediumBanner_Displayed_HighEcpm, "Admob_MB_Displayed_H_Ecpm"},
      {AdmobEvents::MediumBanner_Displayed_MediumEcpm, "Admob_MB_Displayed_M_Ecpm"},
      {AdmobEvents::MediumBanner_Displayed_LowEcpm, "Admob_MB_Displayed_L_Ecpm"},
      {AdmobEvents::MediumBanner_NoInventory_HighEcpm, "Admob_MB_NoInventory_H_Ecpm"},
      {AdmobEvents::MediumBanner_NoInventory_MediumEcpm, "Admob_MB_NoInventory_M_Ecpm"},
      {AdmobEvents::MediumBanner_NoInventory_LowEcpm, "Admob_MB_NoInventory_L_Ecpm"},
      {AdmobEvents::LoadRewardedVideo_High_Ecpm, "Admob_rAd_LoadRequest_H_Ecpm"},
      {AdmobEvents::LoadRewardedVideo_Medium_Ecpm, "Admob_rAd_LoadRequest_M_Ecpm"},
      {AdmobEvents::LoadRewardedVideo_Low_Ecpm, "Admob_rAd_LoadRequest_L_Ecpm"},
      {AdmobEvents::ShowRewardedVideo_High_Ecpm, "Admob_rAd_ShowCall_H_Ecpm"},
      {AdmobEvents::ShowRewardedVideo_Medium_Ecpm, "Admob_rAd_ShowCall_M_Ecpm"},
      {AdmobEvents::ShowRewardedVideo_Low_Ecpm, "Admob_rAd_ShowCall_L_Ecpm"},
      {AdmobEvents::RewardedVideo_WillDisplay_High_Ecpm, "Admob_rAd_WillDisplay_H_Ecpm"},
      {AdmobEvents::RewardedVideo_WillDisplay_Medium_Ecpm, "Admob_rAd_WillDisplay_M_Ecpm"},
      {AdmobEvents::RewardedVideo_WillDisplay_Low_Ecpm, "Admob_rAd_WillDisplay_L_Ecpm"},
      {AdmobEvents::RewardedVideo_Displayed_High_Ecpm, "Admob_rAd_Displayed_H_Ecpm"},
      {AdmobEvents::RewardedVideo_Displayed_Medium_Ecpm, "Admob_rAd_Displayed_M_Ecpm"},
      {AdmobEvents::RewardedVideo_Displayed_Low_Ecpm, "Admob_rAd_Displayed_L_Ecpm"},
      {AdmobEvents::RewardedVideo_NoInventory_High_Ecpm, "Admob_rAd_NoInventery_H_Ecpm"},
      {AdmobEvents::RewardedVideo_NoInventory_Medium_Ecpm, "Admob_rAd_NoInventery_M_Ecpm"},
      {AdmobEvents::RewardedVideo_NoInventory_Low_Ecpm, "Admob_rAd_NoInventery_L_Ecpm"},
      {AdmobEvents::RewardedVideo_Closed_High_Ecpm, "Admob_rAd_Closed_H_Ecpm"},
      {AdmobEvents::RewardedVideo_Closed_Medium_Ecpm, "Admob_rAd_Closed_M_Ecpm"},
      {AdmobEvents::RewardedVideo_Closed_Low_Ecpm, "Admob_rAd_Closed_L_Ecpm"},
      {AdmobEvents::RewardedVideo_Loaded_High_Ecpm, "Admob_rAd_Loaded_H_Ecpm"},
      {AdmobEvents::RewardedVideo_Loaded_Medium_Ecpm, "Admob_rAd_Loaded_M_Ecpm"},
      {AdmobEvents::RewardedVideo_Loaded_Low_Ecpm, "Admob_rAd_Loaded_L_Ecpm"},
      {AdmobEvents::RewardedAdReward_H_ECPM, nullptr},
      {AdmobEvents::RewardedAdReward_M_ECPM, nullptr},
      {AdmobEvents::RewardedAdReward_L_ECPM, nullptr},
      {AdmobEvents::LoadRewardedInterstitialAd_H_ECPM, "Admob_riAd_LoadRequest_H_Ecpm"},
      {AdmobEvents::LoadRewardedInterstitialAd_M_ECPM, "Admob_riAd_LoadRequest_M_Ecpm"},
      {AdmobEvents::LoadRewardedInterstitialAd_L_ECPM, "Admob_riAd_LoadRequest_L_Ecpm"},
      {AdmobEvents::ShowRewardedInterstitialAd_H_ECPM, "Admob_riAd_ShowCall_H_Ecpm"},
      {AdmobEvents::ShowRewardedInterstitialAd_M_ECPM, "Admob_riAd_ShowCall_M_Ecpm"},
      {AdmobEvents::ShowRewardedInterstitialAd_L_ECPM, "Admob_riAd_ShowCall_L_Ecpm"},
      {AdmobEvents::RewardedInterstitialNoInventory_H_ECPM, "Admob_riAd_NoInventery_H_Ecpm"},
      {AdmobEvents::RewardedInterstitialNoInventory_M_ECPM, "Admob_riAd_NoInventery_M_Ecpm"},
      {AdmobEvents::RewardedInterstitialNoInventory_L_ECPM, "Admob_riAd_NoInventery_L_Ecpm"},
      {AdmobEvents::RewardedInterstitialAdDisplayed_H_ECPM, "Admob_riAd_Displayed_H_Ecpm"},
      {AdmobEvents::RewardedInterstitialAdClosed_H_ECPM, "Admob_riAd_Closed_H_Ecpm"},
      {AdmobEvents::RewardedInterstitialAdReward_H_ECPM, nullptr},
      {AdmobEvents::RewardedInterstitialAdDisplayed_M_ECPM, "Admob_riAd_Displayed_M_Ecpm"},
      {AdmobEvents::RewardedInterstitialAdClosed_M_ECPM, "Admob_riAd_Closed_M_Ecpm"},
      {AdmobEvents::RewardedInterstitialAdReward_M_ECPM, nullptr},
      {AdmobEvents::RewardedInterstitialAdDisplayed_L_ECPM, "Admob_riAd_Displayed_L_Ecpm"},
      {AdmobEvents::RewardedInterstitialAdClosed_L_ECPM, "Admob_riAd_Closed_L_Ecpm"},
      {AdmobEvents::RewardedInterstitialAdReward_L_ECPM, nullptr},
  };
  int named = 0;
  for (std::size_t i = 0; i < table.size(); ++i) {
    const auto& [event, name] = table[i];
    SCOPED_TRACE(i);
    // Catches a value inserted, removed or moved in the enum. With one extra value placed at 14,
    // for example, row 14 would hold 15, and each later row would be one too high as well.
    EXPECT_EQ(static_cast<std::size_t>(event), i);
    if (name) {
      ++named;
      // ASSERT ends the test when a name is missing, because the next line dereferences the result
      // and an empty one has nothing to read.
      ASSERT_TRUE(AnalyticsName(event));
      EXPECT_EQ(*AnalyticsName(event), name);
    } else {
      EXPECT_FALSE(AnalyticsName(event));
    }
  }
  // The loop cannot notice a row dropped from the end, as the remaining rows would still match
  // their positions; the fixed size does. A new enum value needs a row of its own and new totals
  // here.
  EXPECT_EQ(table.size(), 95u);
  // 95 rows less the six reward rows 74, 75, 76, 88, 91 and 94.
  EXPECT_EQ(named, 89);
  // 95 is one past the last value. A cast can produce such a number, so the lookup has to answer
  // it with no name.
  EXPECT_FALSE(AnalyticsName(static_cast<AdmobEvents>(95)));
}

// Does not call StartUp, unlike the banner, interstitial and rewarded fixtures, so analytics and
// log begin empty and can be compared whole.
class EventLogTest : public AdLayerTest {};

TEST_F(EventLogTest, ValuesWithoutANameSendAndWriteNothing) {
  // The six reward values without a name, then the numbers just below and just above the range 0
  // to 94.
  for (int v : {74, 75, 76, 88, 91, 94, -1, 95}) {
    SCOPED_TRACE(v);
    Admob_LogHelper::LogSender(t.world, static_cast<AdmobEvents>(v));
  }
  EXPECT_TRUE(analytics.events().empty());
  EXPECT_TRUE(t.world.log().lines().empty());
}

TEST_F(EventLogTest, SenderWritesTheDebugLineAndSendsTheName) {
  Admob_LogHelper::LogSender(t.world, AdmobEvents::Interstitial_NoInventory_High_Ecpm);
  // Value 14 becomes its name, and that text goes to analytics, to the debug log behind the QV
  // prefix, and to the trace. Comparing the whole list also shows that nothing else was sent.
  EXPECT_EQ(analytics.events(), (std::vector<std::string>{"Admob_iAd_NoInventery_H_Ecpm"}));
  EXPECT_TRUE(Logged("QV >> Admob_iAd_NoInventery_H_Ecpm"));
  // And an "event" trace line with the name as sent.
  int lines = 0;
  // Lines are picked by kind and name, since the trace may hold others. The count must be one:
  // zero means the event was not traced, two that it was traced twice.
  for (const auto& l : t.world.trace().lines())
    if (l["kind"] == "event" && l["name"] == "Admob_iAd_NoInventery_H_Ecpm") ++lines;
  EXPECT_EQ(lines, 1);
}

TEST_F(EventLogTest, SwitchSilencesOnlyTheDebugLine) {
  // Storing true silences the debug log; it does not enable it. Analytics must not depend on this
  // switch, or quieting the log would also lose events.
  AdmobAdsManager::Logs(t.world).store(true);
  // LogGAEvent takes the text itself instead of an AdmobEvents value and sends it as given, while
  // Log concerns the debug log alone: its text is absent from the analytics list checked below.
  Admob_LogHelper::LogGAEvent(t.world, "some event");
  Logging::Log(t.world, "quiet");
  EXPECT_EQ(analytics.events(), (std::vector<std::string>{"some event"}));
  EXPECT_TRUE(t.world.log().lines().empty());
}

TEST_F(EventLogTest, LevelProgressEventsCarryModeAndLevelUnchanged) {
  // The event joins the kind, the mode, the word Level and the number with underscores. The mode
  // is not tidied: the spaces in Pop It Mode and the hyphen in pop-it both come through, so two
  // spellings of one mode give two different event names. Level 0 is written like the other
  // numbers.
  Admob_LogHelper::MissionOrLevelStartedEventLog(t.world, "Pop It Mode", 7);
  Admob_LogHelper::MissionOrLevelFailEventLog(t.world, "pop-it", 10);
  Admob_LogHelper::MissionOrLevelCompletedEventLog(t.world, "Trading", 0);
  EXPECT_EQ(analytics.events(), (std::vector<std::string>{"LevelStarted_Pop It Mode_Level_7",
                                                          "LevelFail_pop-it_Level_10",
                                                          "LevelComplete_Trading_Level_0"}));
  // For a failed level the debug line is not the text that was sent: it reads Level_Number_10
  // where analytics gets Level_10. For a started level the two agree.
  EXPECT_TRUE(Logged("QV >> LevelFail_pop-it_Level_Number_10"));
  EXPECT_TRUE(Logged("QV >> LevelStarted_Pop It Mode_Level_7"));
}

}  // namespace
}  // namespace toybox::testing
