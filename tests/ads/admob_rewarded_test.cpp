#include <gtest/gtest.h>

#include <cmath>

#include "ads/ad_layer_fixture.h"

namespace toybox::testing {
namespace {

using tb::ads::AdFormat;
using tb::ads::ShowCompletionState;
using Status = AdsLoadingStatus;

class RewardedTest : public AdLayerTest {
 protected:
  void SetUp() override {
    StartUp();
    TakeEvents();
  }
  // A reward that notes when it ran, among the numbered events.
  Handler::RewardUserDelegate Reward() {
    // Collects the numbers sent so far before adding the marker, which puts the marker exactly
    // between the events sent before and after the reward. The lambda holds this, so it must not
    // be called once the fixture is gone.
    return [this] {
      for (int n : TakeNumbers()) order.push_back(n);
      order.push_back(-100);
      ++rewards;
    };
  }
  std::vector<int> Order() {
    for (int n : TakeNumbers()) order.push_back(n);
    return order;
  }
  std::vector<int> order;  // numbered events, with -100 where the reward ran
  int rewards = 0;
};

// The same value that Reward() pushes; change both together. Event numbers start at 0, so a
// negative marker cannot be mistaken for one.
constexpr int kReward = -100;

TEST_F(RewardedTest, PrimaryVideoPaysAtOpening) {
  auto video = primary.CompleteLoad(LastLoad(AdFormat::Rewarded));
  t.Frames(1);
  EXPECT_TRUE(ads->IsRewardedAdReady());
  ads->ShowRewardedAdsBoth(Reward());
  EXPECT_EQ(ads->a, 1);
  video->DeliverOpened();
  t.Frames(1);
  video->DeliverImpression();
  t.Frames(1);
  video->GrantReward(10, "coins");
  video->DeliverClosed();
  t.Frames(1);
  // 56 and 59 come from the show call, the reward and 62 from the opening, 71 from the impression,
  // 68 from the close and 53 from the reload. The network's own grant of 10 coins adds a log line
  // but no second payment.
  EXPECT_EQ(Order(), (std::vector<int>{56, 59, kReward, 62, 71, 68, 53}));
  EXPECT_EQ(rewards, 1);
  EXPECT_TRUE(Logged("Rewarded ad granted a reward: 10 coins"));
  EXPECT_TRUE(Logged("QV >> Admob:rad:Closed_H_Ecpm"));
  EXPECT_EQ(statuses().rAdStatus, Status::Loading);  // the reload
}

TEST_F(RewardedTest, VideoFailingToOpenMovesToTheFallbackWhichPaysOnCompletion) {
  auto video = primary.CompleteLoad(LastLoad(AdFormat::Rewarded));
  t.Frames(1);
  ads->ShowRewardedVideo(Reward());
  video->DeliverFailedToOpen();
  t.Frames(1);
  // 65 is no inventory, and the marker is absent: an ad that never opened pays nothing.
  EXPECT_EQ(Order(), (std::vector<int>{56, 59, 65}));
  EXPECT_EQ(statuses().rAdStatus, Status::NoInventory);
  ASSERT_EQ(fallback.loads.size(), 1u);
  EXPECT_EQ(fallback.loads[0].unit, "live/Nimbus_RewardedVideo");
  fallback.loads[0].listener->OnAdLoaded("live/Nimbus_RewardedVideo");
  EXPECT_TRUE(statics().NimbusRewarded);
  EXPECT_EQ(statuses().rAdStatus, Status::Loaded);

  order.clear();
  ads->ShowRewardedVideo(Reward());  // no numbered event on the fallback network
  ASSERT_EQ(fallback.shows.size(), 1u);
  auto& show = *fallback.shows[0].listener;
  show.OnShowComplete("live/Nimbus_RewardedVideo", ShowCompletionState::Completed);
  EXPECT_EQ(rewards, 1);
  EXPECT_TRUE(Logged("Nimbus Ads Rewarded Ad Completed"));
  EXPECT_TRUE(statics().RewardVideo_High_Ecpm);
  ASSERT_EQ(fallback.loads.size(), 2u);  // asks for the next fallback video
  fallback.loads[1].listener->OnFailedToLoad("live/Nimbus_RewardedVideo",
                                             tb::ads::FallbackError::NoFill, "none");
  EXPECT_TRUE(Logged("Ad_Failed"));
  EXPECT_TRUE(statics().NimbusRewarded);
}

TEST_F(RewardedTest, SkippedOrUnknownFallbackShowPaysNothing) {
  for (auto state : {ShowCompletionState::Skipped, ShowCompletionState::Unknown}) {
    SCOPED_TRACE(tb::ads::ToString(state));
    AdWorld w;
    AdmobAdsManager& s = w.StartUp();
    auto video = w.primary.CompleteLoad(w.LastLoad(AdFormat::Rewarded));
    w.t.Frames(1);
    int paid = 0;
    s.ShowRewardedVideo([&] { ++paid; });
    video->DeliverFailedToOpen();
    w.t.Frames(1);
    w.fallback.loads[0].listener->OnAdLoaded("live/Nimbus_RewardedVideo");
    s.ShowRewardedVideo([&] { ++paid; });
    w.fallback.shows.back().listener->OnShowComplete("live/Nimbus_RewardedVideo", state);
    // Both callbacks count here, that of the video which failed to open and that of the fallback
    // show.
    EXPECT_EQ(paid, 0);
    EXPECT_EQ(w.fallback.loads.size(), 1u);   // no reload
    EXPECT_TRUE(w.statics().NimbusRewarded);  // selector unchanged
  }
}

TEST_F(RewardedTest, RewardedInterstitialPaysOnceAtDismissal) {
  auto ri = primary.CompleteLoad(LastLoad(AdFormat::RewardedInterstitial));
  EXPECT_TRUE(ads->IsRewardedInterstitialAdReady());
  ads->a = 1;
  ads->ShowRewardedAdsBoth(Reward());
  EXPECT_EQ(ads->a, 0);
  EXPECT_EQ(ri->shows, 1);
  ri->DeliverOpened();
  ri->DeliverImpression();
  t.Frames(1);
  EXPECT_EQ(rewards, 0);  // the network granted nothing; still paid at dismissal
  ri->DeliverClosed();
  t.Frames(1);
  // 80 is the show call, 86 displayed, 87 closed and 77 the next load. The reward follows the
  // closed event here, whereas the primary video pays before its displayed event.
  EXPECT_EQ(Order(), (std::vector<int>{80, 86, 87, kReward, 77}));
  EXPECT_EQ(rewards, 1);
  EXPECT_FALSE(ads->rewardedInterstitialHighECPMLoaded());
  EXPECT_EQ(statuses().riAdStatus, Status::Loading);
}

TEST_F(RewardedTest, RewardedInterstitialFailingToOpenKeepsTheSameAd) {
  auto ri = primary.CompleteLoad(LastLoad(AdFormat::RewardedInterstitial));
  ads->ShowRewardedInterstitialAd(Reward());
  ri->DeliverFailedToOpen();
  t.Frames(1);
  EXPECT_TRUE(Logged("Admob:riad:FailedToShow:HCPM"));
  EXPECT_EQ(statuses().riAdStatus, Status::NotLoaded);
  // The ad stays ready although the status reads NotLoaded, and with an ad in hand the load call
  // below makes no new request.
  EXPECT_TRUE(ads->IsRewardedInterstitialAdReady());
  const auto before = primary.LoadsOf(AdFormat::RewardedInterstitial).size();
  ads->LoadRewardedInterstitial();
  EXPECT_EQ(primary.LoadsOf(AdFormat::RewardedInterstitial).size(), before);
  EXPECT_EQ(rewards, 0);
}

TEST_F(RewardedTest, NothingToShowSendsOnlyTheShowEvent) {
  ads->ShowRewardedAdsBoth(Reward());
  ads->ShowRewardedAdsBoth(Reward());
  ads->a = 2;
  ads->ShowRewardedAdsBoth(Reward());
  EXPECT_EQ(ads->a, 2);
  // The first call goes to the video, 56, and the second to the rewarded interstitial, 80. Neither
  // start-up request has been answered, so no will-display 59 follows, and the third call adds
  // nothing.
  EXPECT_EQ(Order(), (std::vector<int>{56, 80}));
  EXPECT_EQ(rewards, 0);
}

// Mended: a failed primary load used to leave both formats unloaded for the run. Now the
// status returns to NotLoaded and the load is retried after 2, 4, 8 ... 64 s.
TEST_F(RewardedTest, FailedLoadsRetryWithACappedBackoff) {
  struct Case {
    AdFormat format;
    AdsLoadingStatus Handler::Statics::*status;
  };
  for (const Case c : {Case{AdFormat::Rewarded, &Handler::Statics::rAdStatus},
                       Case{AdFormat::RewardedInterstitial, &Handler::Statics::riAdStatus}}) {
    SCOPED_TRACE(tb::ads::ToString(c.format));
    AdWorld w;
    w.StartUp();
    // Fails the latest request and answers how long until the next one, in seconds.
    auto fail_and_wait = [&] {
      // Taken before the failure, because the retry is recognised by this count growing.
      const auto before = w.primary.LoadsOf(c.format).size();
      w.primary.FailLoad(w.LastLoad(c.format));
      w.t.Frames(1);
      EXPECT_EQ(w.statuses().*(c.status), AdsLoadingStatus::NotLoaded);
      const double failed_at = w.t.world.clock().real_time;
      // The limit of 100 s lies above the longest wait of 64, so a retry that never comes ends the
      // loop with a wrong number instead of hanging the test.
      while (w.primary.LoadsOf(c.format).size() == before &&
             w.t.world.clock().real_time - failed_at < 100)
        w.t.Frames(1);
      // A frame need not land exactly on the due time; rounding removes the small overshoot.
      return std::round(w.t.world.clock().real_time - failed_at);
    };
    std::vector<double> waits;
    for (int attempt = 0; attempt < 8; ++attempt) waits.push_back(fail_and_wait());
    // The sixth failure reaches the cap; without it the seventh would wait 128 s and the eighth
    // 256.
    EXPECT_EQ(waits, (std::vector<double>{2, 4, 8, 16, 32, 64, 64, 64}));
    // A success resets the wait: show and close it, and fail the reload.
    auto ad = w.primary.CompleteLoad(w.LastLoad(c.format));
    w.t.Frames(1);
    // Driven on the fake ad directly, since the close is what matters: it causes the reload that
    // fail_and_wait then fails. A wait of 2 instead of 64 shows that the count started over.
    ad->Show({});
    ad->DeliverClosed();
    w.t.Frames(1);
    EXPECT_EQ(fail_and_wait(), 2);
  }
}

// A retry due while offline is kept: offline for 4 s after a failed load, then online, and
// both formats load again within the backoff's cap (64 s); the wait goes on from where it was.
TEST_F(RewardedTest, ARetryDueWhileOfflineIsKeptForWhenTheNetworkIsBack) {
  for (const AdFormat format : {AdFormat::Rewarded, AdFormat::RewardedInterstitial}) {
    SCOPED_TRACE(tb::ads::ToString(format));
    AdWorld w;
    w.StartUp();
    w.primary.FailLoad(w.LastLoad(format));
    w.t.Frames(1);
    const auto before = w.primary.LoadsOf(format).size();
    w.primary.reachability = tb::ads::Reachability::NotReachable;
    w.t.Seconds(4);  // the 2 s retry falls due in here
    EXPECT_EQ(w.primary.LoadsOf(format).size(), before);
    w.primary.reachability = tb::ads::Reachability::ViaLocalAreaNetwork;
    const double online_at = w.t.world.clock().real_time;
    while (w.primary.LoadsOf(format).size() == before &&
           w.t.world.clock().real_time - online_at < 100)
      w.t.Frames(1);
    ASSERT_GT(w.primary.LoadsOf(format).size(), before);
    const double waited = w.t.world.clock().real_time - online_at;
    EXPECT_LE(waited, 64.0);
    EXPECT_GE(waited, 1.0);  // the next wait of the backoff (4 s at 2 s, ...), not at once
    // And it keeps trying after that: a failed reload is retried again.
    const auto now = w.primary.LoadsOf(format).size();
    w.primary.FailLoad(w.LastLoad(format));
    w.t.Seconds(70);
    EXPECT_GT(w.primary.LoadsOf(format).size(), now);
  }
}

TEST_F(RewardedTest, OfflineStartupNeverLoadsEitherFormat) {
  AdWorld w;
  w.primary.reachability = tb::ads::Reachability::NotReachable;
  AdmobAdsManager& s = w.StartUp();
  w.TakeEvents();
  s.ShowRewardedAdsBoth([] {});
  s.ShowRewardedAdsBoth([] {});
  EXPECT_EQ(w.TakeNumbers(), (std::vector<int>{56, 80}));
  // Still empty after two show calls, so a show without an ad does not request one either.
  EXPECT_TRUE(w.primary.loads.empty());
}

}  // namespace
}  // namespace toybox::testing
