#include <gtest/gtest.h>

#include "ads/ad_layer_fixture.h"
#include "ads/logging.h"

namespace toybox::testing {
namespace {

TEST(AdmobEvents, NamesAreSpelledAsTheDashboardsCountThem) {
  const std::vector<std::pair<AdmobEvents, const char*>> cases = {
      {AdmobEvents::Initializing, "AdmobInitializing"},
      {AdmobEvents::Initialized, "AdmobInitialized"},
      {AdmobEvents::Interstitial_NoInventory_High_Ecpm, "Admob_iAd_NoInventery_H_Ecpm"},
      {AdmobEvents::SmallBanner_NoInventory_MediumEcpm, "Admob_AB_NoInventory_M_Ecpm"},
      {AdmobEvents::Interstilial_Displayed_Medium_Ecpm, "Admob_iAd_Displayed_M_Ecpm"},
      {AdmobEvents::MediumBanner_Load_MediumEcpm, "Admob_MB_LoadRequest_M_Ecpm"},
      {AdmobEvents::RewardedVideo_NoInventory_High_Ecpm, "Admob_rAd_NoInventery_H_Ecpm"},
      {AdmobEvents::LoadRewardedInterstitialAd_H_ECPM, "Admob_riAd_LoadRequest_H_Ecpm"},
      {AdmobEvents::RewardedInterstitialAdClosed_L_ECPM, "Admob_riAd_Closed_L_Ecpm"},
  };
  for (const auto& [event, name] : cases) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(AnalyticsName(event));
    EXPECT_EQ(*AnalyticsName(event), name);
  }
  EXPECT_EQ(static_cast<int>(AdmobEvents::RewardedInterstitialAdReward_L_ECPM), 94);
}

class EventLogTest : public AdLayerTest {};

TEST_F(EventLogTest, ValuesWithoutANameSendAndWriteNothing) {
  for (int v : {74, 75, 76, 88, 91, 94, -1, 95}) {
    SCOPED_TRACE(v);
    Admob_LogHelper::LogSender(t.world, static_cast<AdmobEvents>(v));
  }
  EXPECT_TRUE(analytics.events().empty());
  EXPECT_TRUE(t.world.log().lines().empty());
}

TEST_F(EventLogTest, SenderWritesTheDebugLineAndSendsTheName) {
  Admob_LogHelper::LogSender(t.world, AdmobEvents::Interstitial_NoInventory_High_Ecpm);
  EXPECT_EQ(analytics.events(), (std::vector<std::string>{"Admob_iAd_NoInventery_H_Ecpm"}));
  EXPECT_TRUE(Logged("QV >> Admob_iAd_NoInventery_H_Ecpm"));
  // And an "event" trace line with the name as sent.
  int lines = 0;
  for (const auto& l : t.world.trace().lines())
    if (l["kind"] == "event" && l["name"] == "Admob_iAd_NoInventery_H_Ecpm") ++lines;
  EXPECT_EQ(lines, 1);
}

TEST_F(EventLogTest, SwitchSilencesOnlyTheDebugLine) {
  AdmobAdsManager::Logs(t.world).store(true);
  Admob_LogHelper::LogGAEvent(t.world, "some event");
  Logging::Log(t.world, "quiet");
  EXPECT_EQ(analytics.events(), (std::vector<std::string>{"some event"}));
  EXPECT_TRUE(t.world.log().lines().empty());
}

TEST_F(EventLogTest, LevelProgressEventsCarryModeAndLevelUnchanged) {
  Admob_LogHelper::MissionOrLevelStartedEventLog(t.world, "Pop It Mode", 7);
  Admob_LogHelper::MissionOrLevelFailEventLog(t.world, "pop-it", 10);
  Admob_LogHelper::MissionOrLevelCompletedEventLog(t.world, "Trading", 0);
  EXPECT_EQ(analytics.events(), (std::vector<std::string>{"LevelStarted_Pop It Mode_Level_7",
                                                          "LevelFail_pop-it_Level_10",
                                                          "LevelComplete_Trading_Level_0"}));
  EXPECT_TRUE(Logged("QV >> LevelFail_pop-it_Level_Number_10"));
  EXPECT_TRUE(Logged("QV >> LevelStarted_Pop It Mode_Level_7"));
}

}  // namespace
}  // namespace toybox::testing
