/*
 * Drives the ad service's start-up against fake primary and fallback networks and checks what it
 * asks of each. A test creates the service and steps a frame, after which the fallback network
 * holds its initialization call. The primary network is then completed with a map of adapter names
 * to ready flags, which decides whether the banners and rewarded ads are requested. Requests are
 * read from the fakes, and event numbers through TakeNumbers, which drains them, so a later check
 * sees just what came after the previous one.
 */
#include <gtest/gtest.h>

#include <thread>

#include "ads/ad_layer_fixture.h"

namespace toybox::testing {
namespace {

using tb::ads::AdFormat;

// What the start-up loads asked of the network: banner units in creation order, then the
// full-screen loads.
struct StartupRequests {
  std::vector<std::string> banners;
  std::vector<std::string> loads;
};

// Splits the fake's record into two lists, so order is checked within the banners and within the
// full-screen loads, but not between the two.
StartupRequests Requests(const tb::ads::FakePrimaryAdNetwork& primary) {
  StartupRequests r{primary.BannerUnits(), {}};
  for (const auto& l : primary.loads) r.loads.push_back(l.unit);
  return r;
}

TEST_F(AdLayerTest, CreationKeepsScreenAwakeAndPicksTheLiveRecord) {
  AdmobAdsManager& service = MakeService();
  EXPECT_TRUE(t.system.keep_awake);
  EXPECT_EQ(service.ADMOB_ID.Intersitial, "live/Intersitial");
  EXPECT_FALSE(AdmobAdsManager::Logs(t.world).load());
  t.Frames(1);
  // A fatal assert, because the next lines index inits[0] and would read past the end of an empty
  // vector.
  ASSERT_EQ(fallback.inits.size(), 1u);
  EXPECT_EQ(fallback.inits[0].game_id, "live/NimbusId");
  EXPECT_FALSE(fallback.inits[0].test_mode);
}

TEST_F(AdLayerTest, TestModeUsesTheTestRecordEverywhere) {
  AdmobAdsManager& service = MakeService(/*test_mode=*/true);
  t.Frames(1);
  EXPECT_EQ(service.ADMOB_ID.RewardedVideo, "test/RewardedVideo");
  ASSERT_EQ(fallback.inits.size(), 1u);
  EXPECT_EQ(fallback.inits[0].game_id, "test/NimbusId");
  EXPECT_TRUE(fallback.inits[0].test_mode);
  // Completed on the test's own thread, the loads are expected at once, with no frame step before
  // the check.
  primary.CompleteInitialization({{"SandboxMobileAds", true}});
  EXPECT_EQ(primary.BannerUnits().front(), "test/SmallBanner_1_Medium_Ecpm");
}

TEST_F(AdLayerTest, AdapterMapDecidesTheStartupLoads) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, bool>> adapters;
    std::vector<int> events;
    int startup_passes;  // how many matching adapters opened the gate
  };
  // The rows separate readiness from name. Matching names that are not ready give just event 0; a
  // ready adapter adds a 1 even when its name matches nothing, but then no load follows.
  const std::vector<Case> cases = {
      {"no ready adapter", {{"SandboxMobileAds", false}, {"ExampleClassAdapter", false}}, {0}, 0},
      {"ready but not matching", {{"SomeOtherNetwork", true}}, {0, 1}, 0},
      {"one MobileAds adapter", {{"SandboxMobileAdsMediation", true}}, {0, 1, 77, 53}, 1},
      {"ExampleClass adapter", {{"ExampleClassAdapter", true}}, {0, 1, 77, 53}, 1},
      // Both names in one: two passes, the second finds everything loading.
      {"both names", {{"ExampleClass.MobileAds", true}}, {0, 1, 77, 53}, 2},
      {"two MobileAds adapters",
       {{"MobileAdsA", true}, {"MobileAdsB", true}},
       {0, 1, 77, 53, 1},
       2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh world for each row, so that requests and events from one row cannot count in the
    // next.
    AdWorld w;
    AdmobAdsManager& service = w.StartUp(c.adapters);
    const std::vector<int> numbers = w.TakeNumbers();
    // Banners send no events; the medium banner sends 39 on its request.
    std::vector<int> expected = c.events;
    // Position 2 puts 39 behind the 0 and the first 1: {0, 1, 77, 53} becomes {0, 1, 39, 77, 53}.
    // With two adapters the last 1 stays at the end, so the first adapter's loads go out before
    // the second is handled. The guard matters because {0} has no position 2.
    if (c.startup_passes > 0) expected.insert(expected.begin() + 2, 39);
    EXPECT_EQ(numbers, expected);
    EXPECT_EQ(service.isAdmobInitialized, c.startup_passes > 0);
    if (c.startup_passes == 0) {
      EXPECT_TRUE(w.primary.banners.empty());
      EXPECT_TRUE(w.primary.loads.empty());
      continue;
    }
    // One request per format, in the start-up order, however many passes ran.
    const auto r = Requests(w.primary);
    EXPECT_EQ(r.banners, (std::vector<std::string>{"live/SmallBanner_1_Medium_Ecpm",
                                                   "live/SmallBanner_2_Medium_Ecpm",
                                                   "live/MediumBanner_Medium_Ecpm"}));
    EXPECT_EQ(r.loads, (std::vector<std::string>{"live/RewardedInt", "live/RewardedVideo"}));
    // A second pass must not add another entry for a banner that is already loading.
    EXPECT_EQ(w.statics().First_Small_Banner_Low_Ecpm.size(), 1u);
  }
}

TEST_F(AdLayerTest, OfflineStartupLoadsNothingAndInterstitialsStillLoadLater) {
  // Set before StartUp, since the start-up loads are decided inside it.
  primary.reachability = tb::ads::Reachability::NotReachable;
  AdmobAdsManager& service = StartUp();
  EXPECT_TRUE(primary.banners.empty());
  EXPECT_TRUE(primary.loads.empty());
  EXPECT_EQ(TakeNumbers(), (std::vector<int>{0, 1}));
  // Regaining the network requests nothing by itself; the explicit call below is what sends event
  // 2.
  primary.reachability = tb::ads::Reachability::ViaCarrierDataNetwork;
  service.LoadInterstitialAd();
  EXPECT_EQ(TakeNumbers(), (std::vector<int>{2}));
  service.LoadRewardedVideo();  // nothing but start-up and a close reload it
  EXPECT_EQ(primary.LoadsOf(AdFormat::Rewarded).size(), 1u);
}

TEST_F(AdLayerTest, FallbackInitializationOutcomes) {
  MakeService();
  t.Frames(1);
  ASSERT_EQ(fallback.inits.size(), 1u);
  fallback.inits[0].listener->OnInitializationComplete();
  EXPECT_EQ(TakeEvents(), (std::vector<std::string>{"AdmobInitializing",
                                                    "nimbus_advertisement_initialized_done"}));
  AdmobAdsManager::Logs(t.world).store(true);  // this line is not silenced
  fallback.inits[0].listener->OnInitializationFailed(tb::ads::FallbackError::InternalError, "boom");
  EXPECT_TRUE(Logged("nimbus_advertisement_initialization_failed: INTERNAL_ERROR - boom"));
}

TEST_F(AdLayerTest, InitializationArrivingOnAnotherThreadLoadsInTheNextFrame) {
  MakeService();
  t.Frames(1);
  std::thread network([this] { primary.CompleteInitialization({{"MobileAds", true}}); });
  network.join();
  // The join guarantees that the answer has been delivered and that these reads do not race with
  // the network thread. Still nothing has loaded, because the work waits for the main thread's
  // next frame.
  EXPECT_TRUE(primary.banners.empty());
  EXPECT_FALSE(ads->isAdmobInitialized);
  t.Frames(1);
  EXPECT_TRUE(ads->isAdmobInitialized);
  EXPECT_EQ(primary.banners.size(), 3u);
}

}  // namespace
}  // namespace toybox::testing
