/*
 * Follows an interstitial from load to close on a fake primary network and, when the primary ad
 * fails to open, on a fake fallback network. Two pieces of shared state are watched: iAdStatus,
 * and the flags NimbusAds and Interstitial_HighEcpm, which tell the network in use. Answers from
 * the primary send their text at once but change state on the next frame, so tests run a frame
 * before checking; fallback answers take effect inside the call.
 */
#include <gtest/gtest.h>

#include <thread>

#include "ads/ad_layer_fixture.h"
#include "ads/preference_manager.h"

namespace toybox::testing {
namespace {

using tb::ads::AdFormat;
using Status = AdsLoadingStatus;

class InterstitialTest : public AdLayerTest {
 protected:
  void SetUp() override {
    StartUp();
    TakeEvents();
  }
  // Loads and answers with an ad; the frame after, it is ready.
  std::shared_ptr<tb::ads::FakeFullScreenAd> LoadOne() {
    ads->LoadInterstitialAd();
    auto ad = primary.CompleteLoad(LastLoad(AdFormat::Interstitial));
    t.Frames(1);
    return ad;
  }
};

TEST_F(InterstitialTest, SuccessfulShowSendsItsEventsInTheNetworksOrder) {
  auto ad = LoadOne();
  EXPECT_EQ(TakeEvents(), (std::vector<std::string>{"Admob_iAd_LoadRequest_H_Ecpm",
                                                    "Interstitial ad loaded with response : "
                                                    "fake response"}));
  EXPECT_TRUE(ads->IsInterstitialAdReady());
  // Readiness and status are separate: the ad can already be shown while iAdStatus still reads
  // Loading.
  EXPECT_EQ(statuses().iAdStatus, Status::Loading);
  ads->ShowInterstitialAd();
  EXPECT_EQ(ad->shows, 1);
  ad->DeliverOpened();
  ad->DeliverImpression();
  t.Frames(1);
  // The impression leads to Loaded. An opening alone ends in NotLoaded, as the handler test
  // further down shows, so the order of these two answers matters.
  EXPECT_EQ(statuses().iAdStatus, Status::Loaded);
  ad->DeliverClosed();
  t.Frames(1);
  // 8 is sent by the show call, 11 by the opening, 20 by the impression and 17 by the close. The
  // loaded event 20 thus comes once the ad is on screen, not when the load completes.
  EXPECT_EQ(TakeNumbers(), (std::vector<int>{8, 11, 20, 17}));
  EXPECT_EQ(statuses().iAdStatus, Status::NotLoaded);
  EXPECT_TRUE(ad->destroyed);
  EXPECT_EQ(statics().Int_Nimbus.size(), 0u);
  ads->LoadInterstitialAd();  // the next load asks the primary unit again
  EXPECT_EQ(TakeNumbers(), (std::vector<int>{2}));
  EXPECT_EQ(primary.loads.back().unit, "live/Intersitial");
}

TEST_F(InterstitialTest, FailureToOpenHandsOverToTheFallbackAndBack) {
  auto ad = LoadOne();
  TakeEvents();
  ads->ShowInterstitialAd();
  ad->DeliverFailedToOpen("expired");
  t.Frames(1);
  // The first entry comes from the show call. The failed opening adds the rest in one frame: the
  // error text, no inventory, and the request to the fallback, which needs no further call from
  // the game.
  EXPECT_EQ(TakeEvents(),
            (std::vector<std::string>{
                "Admob_iAd_WillDisplay_H_Ecpm",
                "Interstitial ad failed to open full screen content with error : expired",
                "Admob_iAd_NoInventery_H_Ecpm", "Load_Nimbus_Int"}));
  EXPECT_EQ(statuses().iAdStatus, Status::NoInventory);
  EXPECT_TRUE(statics().NimbusAds);
  EXPECT_FALSE(statics().Interstitial_HighEcpm);
  ASSERT_EQ(fallback.loads.size(), 1u);
  EXPECT_EQ(fallback.loads[0].unit, "live/Nimbus_Interstitial_ID");
  EXPECT_FALSE(ad->destroyed);

  fallback.loads[0].listener->OnAdLoaded("live/Nimbus_Interstitial_ID");
  EXPECT_TRUE(Logged("Enter1"));
  EXPECT_EQ(statuses().iAdStatus, Status::Loaded);
  ads->ShowInterstitialAd();
  EXPECT_EQ(TakeEvents(), (std::vector<std::string>{"nimbus_interstitial_loaded"}));
  ASSERT_EQ(fallback.shows.size(), 1u);
  EXPECT_EQ(fallback.shows[0].unit, "live/Nimbus_Interstitial_ID");
  // Skipped is enough to finish an interstitial on the fallback: the status returns to NotLoaded
  // and the primary is chosen again. The rewarded tests expect a skipped video to leave the
  // selector alone.
  fallback.shows[0].listener->OnShowComplete("live/Nimbus_Interstitial_ID",
                                             tb::ads::ShowCompletionState::Skipped);
  EXPECT_TRUE(Logged("Ad_completed"));
  EXPECT_EQ(statuses().iAdStatus, Status::NotLoaded);
  EXPECT_TRUE(statics().Interstitial_HighEcpm);

  // Back on the primary network; the failed ad is no longer showable, so a new one loads.
  ads->LoadInterstitialAd();
  EXPECT_EQ(TakeNumbers(), (std::vector<int>{2}));
}

TEST_F(InterstitialTest, FallbackOutcomesMoveStatusAndSelector) {
  // One fallback answer and the state it must lead to. The function receives its own world and
  // manager, already at the point where the fallback has been asked to load.
  struct Case {
    const char* name;
    std::function<void(AdWorld&, AdmobAdsManager&, const std::string&)> answer;
    Status status;
    bool on_fallback;
  };
  const std::string unit = "live/Nimbus_Interstitial_ID";
  const std::vector<Case> cases = {
      {"load failure counts as loaded",
       [](AdWorld& w, AdmobAdsManager&, const std::string& u) {
         w.fallback.loads.back().listener->OnFailedToLoad(u, tb::ads::FallbackError::NoFill,
                                                          "none");
       },
       Status::Loaded, true},
      {"show failure hands back to the primary",
       [](AdWorld& w, AdmobAdsManager& s, const std::string& u) {
         w.fallback.loads.back().listener->OnAdLoaded(u);
         s.ShowInterstitialAd();
         w.fallback.shows.back().listener->OnShowFailure(u, tb::ads::FallbackError::NotReady,
                                                         "later");
       },
       Status::Loaded, false},
      {"another unit is ignored",
       [](AdWorld& w, AdmobAdsManager&, const std::string&) {
         // An answer that names another unit must change nothing, so the status stays at the
         // NoInventory left by the failed opening.
         w.fallback.loads.back().listener->OnAdLoaded("someone/else");
       },
       Status::NoInventory, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AdWorld w;
    AdmobAdsManager& service = w.StartUp();
    service.LoadInterstitialAd();
    auto ad = w.primary.CompleteLoad(w.LastLoad(AdFormat::Interstitial));
    w.t.Frames(1);
    service.ShowInterstitialAd();
    ad->DeliverFailedToOpen();
    w.t.Frames(1);
    // ASSERT, because the answers call back() on this list, which needs an entry.
    ASSERT_EQ(w.fallback.loads.size(), 1u);
    c.answer(w, service, unit);
    EXPECT_EQ(w.statuses().iAdStatus, c.status);
    EXPECT_EQ(w.statics().NimbusAds, c.on_fallback);
    // Exactly one of the two flags may be set after each outcome.
    EXPECT_EQ(w.statics().Interstitial_HighEcpm, !c.on_fallback);
  }
}

TEST_F(InterstitialTest, LoadGuards) {
  ads->LoadInterstitialAd();
  ads->LoadInterstitialAd();  // loading: returns
  EXPECT_EQ(TakeNumbers(), (std::vector<int>{2}));
  EXPECT_EQ(primary.LoadsOf(AdFormat::Interstitial).size(), 1u);

  AdWorld offline;
  offline.primary.reachability = tb::ads::Reachability::NotReachable;
  AdmobAdsManager& o = offline.StartUp();
  offline.primary.reachability = tb::ads::Reachability::NotReachable;
  offline.TakeEvents();
  o.LoadInterstitialAd();
  // Offline, the call stops before its request event and leaves the status at NotLoaded, so it
  // does not block a later load the way Loading would.
  EXPECT_TRUE(offline.TakeEvents().empty());
  EXPECT_EQ(offline.statuses().iAdStatus, Status::NotLoaded);

  AdWorld removed;
  AdmobAdsManager& r = removed.StartUp();
  PreferenceManager::SetAdsStatus(removed.t.prefs, -1);
  removed.TakeEvents();
  r.LoadInterstitialAd();
  r.ShowInterstitialAd();
  EXPECT_TRUE(removed.TakeEvents().empty());

  AdWorld uninitialized;
  AdmobAdsManager& u = uninitialized.StartUp({{"MobileAds", false}});
  u.LoadInterstitialAd();
  EXPECT_TRUE(uninitialized.primary.LoadsOf(AdFormat::Interstitial).empty());
}

// Mended: a failed primary load used to leave the status at Loading for good.
TEST_F(InterstitialTest, FailedPrimaryLoadAllowsTheNextLoad) {
  ads->LoadInterstitialAd();
  primary.FailLoad(LastLoad(AdFormat::Interstitial), "Network error");
  // The error text is sent during the answer, before a frame has run; the status change is checked
  // after the frame below.
  EXPECT_EQ(TakeEvents(),
            (std::vector<std::string>{"Admob_iAd_LoadRequest_H_Ecpm",
                                      "Interstitial ad failed to load an ad with error : "
                                      "Network error"}));
  t.Frames(1);
  EXPECT_EQ(statuses().iAdStatus, Status::NotLoaded);
  EXPECT_EQ(statics().Int_Nimbus.size(), 0u);
  // A failed load does not turn to the fallback; that path is for an ad that loaded and then
  // failed to open.
  EXPECT_TRUE(fallback.loads.empty());
  ads->LoadInterstitialAd();
  EXPECT_EQ(TakeNumbers(), (std::vector<int>{2}));

  primary.CompleteLoadWithNothing(LastLoad(AdFormat::Interstitial));
  EXPECT_EQ(TakeEvents(), (std::vector<std::string>{"Unexpected error: Interstitial load event "
                                                    "fired with null ad and null error."}));
  // No frame has run since the empty answer, so this is still the status set by the load call.
  EXPECT_EQ(statuses().iAdStatus, Status::Loading);
}

TEST_F(InterstitialTest, HandlerTextsGoOutAtOnceAndStateChangesNextFrame) {
  auto ad = LoadOne();
  TakeEvents();
  ads->ShowInterstitialAd();
  TakeEvents();
  ad->DeliverPaid(1500, "USD");
  ad->DeliverClicked();
  EXPECT_EQ(TakeEvents(), (std::vector<std::string>{"Interstitial ad paid 1500 USD.",
                                                    "Interstitial ad was clicked."}));
  // On the main thread the debug line is there at once. From the other thread below it waits for
  // the frame, while analytics gets the text straight away in both cases.
  EXPECT_TRUE(Logged("QV >> Interstitial ad paid 1500 USD."));

  // From the network's own thread: the text is sent there, the state waits for a frame.
  std::thread network([&] { ad->DeliverOpened(); });
  network.join();
  EXPECT_EQ(TakeEvents(),
            (std::vector<std::string>{"Interstitial ad full screen content opened."}));
  EXPECT_FALSE(Logged("QV >> Interstitial ad full screen content opened."));
  EXPECT_EQ(statuses().iAdStatus, Status::Loading);
  t.Frames(1);
  EXPECT_EQ(statuses().iAdStatus, Status::NotLoaded);
  EXPECT_EQ(TakeNumbers(), (std::vector<int>{11}));
  EXPECT_TRUE(Logged("QV >> Interstitial ad full screen content opened."));
}

TEST_F(InterstitialTest, LoadCompletionFromAnotherThreadIsSafe) {
  ads->LoadInterstitialAd();
  const std::size_t i = LastLoad(AdFormat::Interstitial);
  // The readiness asked for meanwhile is thrown away, since it depends on timing; the result is
  // fixed only after the join and one frame. The lambda refers to a local and to the fixture, so
  // the thread must be joined before the test returns.
  std::thread network([&] { primary.CompleteLoad(i); });
  // The main thread keeps asking while the network answers.
  for (int k = 0; k < 50; ++k) (void)ads->IsInterstitialAdReady();
  network.join();
  t.Frames(1);
  EXPECT_TRUE(ads->IsInterstitialAdReady());
}

}  // namespace
}  // namespace toybox::testing
