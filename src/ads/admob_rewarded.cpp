// Rewarded formats: the rewarded video (primary unit, fallback unit after a failure to open)
// and the rewarded interstitial (primary unit only). Rewards fall due at different moments:
// the primary video pays as it opens, the fallback video when its show completes unskipped,
// the rewarded interstitial when it is dismissed.
#include <algorithm>
#include <utility>

#include "ads/admob_ads_manager.h"
#include "ads/logging.h"

namespace toybox {

using tb::ads::AdFormat;

// Pays whatever delegate the last show call stored. The slot serves both rewarded formats, so a
// show of either one replaces the delegate of the other. Called from steps handed to the main
// thread.
void AdmobAdsManager::PayReward() {
  // A copy: the reward may start another rewarded show, which replaces the slot.
  RewardUserDelegate reward = s().NotifyReward;
  // An empty delegate, which the slot holds until a first show fills it, pays nothing.
  if (reward) reward();
}

// ---------------------------------------------------------------- rewarded video

bool AdmobAdsManager::IsRewardedAdReadyImpl() {
  // The getter copies the pointer under the lock, so the ad stays alive through this check even if
  // a load completion on another thread replaces the slot meanwhile.
  AdPtr ad = rewardBasedVideo();
  return ad && ad->CanShowAd();
}

// Requests a rewarded video from whichever network the selectors name. It returns without a word,
// and without touching the status, when start-up is not done, an ad is ready, a request is under
// way or the device is offline, so callers may repeat it freely.
void AdmobAdsManager::LoadRewardedVideoImpl() {
  Statics& st = s();
  auto& status = Handler::statics(world()).rAdStatus;
  if (!isAdmobInitialized || IsRewardedAdReadyImpl() || status == AdsLoadingStatus::Loading) return;
  if (!IsReachable()) return;
  if (st.RewardVideo_High_Ecpm) {
    // The hook stays registered after a successful load and is removed on a load failure, an
    // impression, an opening or a close. A failure to open therefore still finds it and can use it
    // to load the fallback unit.
    st.RewardVideo_Nimbus.Add(*this, &AdmobAdsManager::LoadRewardedVideoImpl);
    Admob_LogHelper::LogSender(channel(), AdmobEvents::LoadRewardedVideo_High_Ecpm);
    // Blocks a second request until this one is settled. A successful completion leaves the status
    // alone; readiness is asked of the ad itself, not read from here.
    status = AdsLoadingStatus::Loading;
    // The completion captures the shared state rather than `this`, because it may run on a network
    // thread after the service is gone. The slots and their lock then still exist, and HandOff
    // drops its step.
    std::shared_ptr<Shared> shared = shared_;
    services().primary->Load(
        AdFormat::Rewarded, ADMOB_ID.RewardedVideo, tb::ads::AdRequest{},
        [shared](AdPtr ad, std::optional<tb::ads::AdError> error) {
          if (error) {
            shared->Log("Rewarded ad failed to load an ad with error : " + error->GetMessage());
            // The request is over: back to NotLoaded (else the format never loads again) and
            // try again later, waiting twice as long after each failure in a row.
            shared->HandOff([](AdmobAdsManager& m) {
              Handler::statics(m.world()).rAdStatus = AdsLoadingStatus::NotLoaded;
              m.s().RewardVideo_Nimbus.Remove(m, &AdmobAdsManager::LoadRewardedVideoImpl);
              // Waits the stored time, then doubles it for the next failure: 2, 4, 8, 16, 32, 64
              // seconds, and 64 from then on.
              const float wait = m.shared_->video_retry.load();
              m.shared_->video_retry.store(std::min(wait * 2.0f, kMaxRewardedRetry));
              m.Invoke(&AdmobAdsManager::RetryRewardedVideo, wait, "RetryRewardedVideo");
            });
            return;
          }
          if (!ad) {
            shared->Log("Unexpected error: Rewarded load event fired with null ad and null error.");
            return;
          }
          // A success ends the run of failures, so the next one waits 2 seconds again.
          shared->video_retry.store(2.0f);
          const auto response = ad->GetResponseInfo();
          shared->Log("Rewarded ad loaded with response : " +
                      (response ? response->ToString() : std::string()));
          // Handlers first: once stored, the main thread may show the ad at any moment.
          BindRewardedEvents_H_Ecpm(shared, ad);
          shared->Set(shared->rewarded, ad);
        });
  } else if (st.NimbusRewarded) {
    // The fallback service may be absent, in which case nothing is loaded.
    if (services().fallback)
      services().fallback->Load(ADMOB_ID.Nimbus_RewardedVideo, LoadListener());
  }
}

// A retry that falls due while the device is offline is kept, not spent: it comes round
// again after the next wait of the backoff (which goes on doubling up to its cap), so after
// any offline spell the rewarded offers are back within the cap.
void AdmobAdsManager::RetryRewardedVideo() {
  // Example: a failure that waited 8 seconds left 16 stored. If the device is offline when that
  // retry falls due, the next look comes 16 seconds later and 32 is stored.
  if (!IsReachable()) {
    const float wait = shared_->video_retry.load();
    shared_->video_retry.store(std::min(wait * 2.0f, kMaxRewardedRetry));
    Invoke(&AdmobAdsManager::RetryRewardedVideo, wait, "RetryRewardedVideo");
    return;
  }
  // Passes through all the checks of an ordinary load, so a retry does nothing if an ad became
  // ready or another request started during the wait.
  LoadRewardedVideoImpl();
}

// Each handler logs on the calling thread and hands its main-thread work over. The handed steps
// test RewardVideo_High_Ecpm when they run, not when the event fired, so events of a primary ad
// still queued after the switch to the fallback network change nothing. The handlers hold the
// shared state, whose slot holds the ad: that circle lasts until the slot lets the ad go.
void AdmobAdsManager::BindRewardedEvents_H_Ecpm(const std::shared_ptr<Shared>& shared,
                                                const AdPtr& ad) {
  auto& ev = ad->events;
  ev.OnAdPaid = nullptr;
  ev.OnAdImpressionRecorded = [shared] {
    shared->Log("Rewarded ad recorded an impression.");
    shared->HandOff([](AdmobAdsManager& m) {
      Statics& st = m.s();
      if (!st.RewardVideo_High_Ecpm) return;
      st.RewardVideo_Nimbus.Remove(m, &AdmobAdsManager::LoadRewardedVideoImpl);
      Handler::statics(m.world()).rAdStatus = AdsLoadingStatus::Loaded;
      st.NimbusRewarded = false;
      Admob_LogHelper::LogSender(m.channel(), AdmobEvents::RewardedVideo_Loaded_High_Ecpm);
    });
  };
  ev.OnAdClicked = [shared] { shared->Log("Rewarded ad was clicked."); };
  ev.OnAdFullScreenContentOpened = [shared] {
    shared->Log("Rewarded ad full screen content opened.");
    shared->HandOff([](AdmobAdsManager& m) {
      Statics& st = m.s();
      if (!st.RewardVideo_High_Ecpm) return;
      st.RewardVideo_Nimbus.Remove(m, &AdmobAdsManager::LoadRewardedVideoImpl);
      // Clears Loading, which would otherwise make the reload after closing return at once.
      Handler::statics(m.world()).rAdStatus = AdsLoadingStatus::NotLoaded;
      // Paid on opening, without waiting for the grant callback passed to Show, which only logs.
      m.PayReward();
      Admob_LogHelper::LogSender(m.channel(), AdmobEvents::RewardedVideo_Displayed_High_Ecpm);
    });
  };
  ev.OnAdFullScreenContentClosed = [shared] {
    shared->Log("Rewarded ad full screen content closed.");
    shared->HandOff([](AdmobAdsManager& m) {
      Statics& st = m.s();
      if (!st.RewardVideo_High_Ecpm) return;
      st.RewardVideo_Nimbus.Remove(m, &AdmobAdsManager::LoadRewardedVideoImpl);
      Handler::statics(m.world()).rAdStatus = AdsLoadingStatus::NotLoaded;
      Logging::Log(m.channel(), "QV >> Admob:rad:Closed_H_Ecpm");
      Admob_LogHelper::LogSender(m.channel(), AdmobEvents::RewardedVideo_Closed_High_Ecpm);
      // The slot still holds the ad just shown, so this request goes out only if that ad now
      // answers false to CanShowAd. The load registers the hook removed above again.
      m.LoadRewardedVideoImpl();
    });
  };
  ev.OnAdFullScreenContentFailed = [shared](const tb::ads::AdError& error) {
    shared->Log("Rewarded ad failed to open full screen content with error : " +
                error.GetMessage());
    shared->HandOff([](AdmobAdsManager& m) {
      Statics& st = m.s();
      if (!st.RewardVideo_High_Ecpm) return;
      // Any status but Loading lets the load started by the hook below go ahead.
      Handler::statics(m.world()).rAdStatus = AdsLoadingStatus::NoInventory;
      Admob_LogHelper::LogSender(m.channel(), AdmobEvents::RewardedVideo_NoInventory_High_Ecpm);
      // Both selectors must change before the hook runs, since LoadRewardedVideoImpl picks its
      // network by them; invoked earlier, it would ask the primary network again.
      st.RewardVideo_High_Ecpm = false;
      st.NimbusRewarded = true;
      st.RewardVideo_Nimbus.Invoke(m.world());
    });
  };
}

void AdmobAdsManager::ShowRewardedVideoImpl(RewardUserDelegate _delegate) {
  Statics& st = s();
  if (st.RewardVideo_High_Ecpm) {
    // Stored before Show, because the opening event pays from this slot.
    st.NotifyReward = std::move(_delegate);
    Admob_LogHelper::LogSender(channel(), AdmobEvents::ShowRewardedVideo_High_Ecpm);
    // This copy keeps the ad alive through Show, even if the slot is replaced.
    AdPtr ad = rewardBasedVideo();
    if (ad && ad->CanShowAd()) {
      Admob_LogHelper::LogSender(channel(), AdmobEvents::RewardedVideo_WillDisplay_High_Ecpm);
      std::shared_ptr<Shared> shared = shared_;
      ad->Show([shared](const tb::ads::Reward& reward) {
        shared->Log("Rewarded ad granted a reward: " + NumberText(reward.Amount) + " " +
                    reward.Type);
      });
    }
  } else if (st.NimbusRewarded) {
    st.NotifyReward = std::move(_delegate);
    if (services().fallback)
      services().fallback->Show(ADMOB_ID.Nimbus_RewardedVideo, ShowListener());
  }
}

// ---------------------------------------------------------------- rewarded interstitial

bool AdmobAdsManager::IsRewardedInterstitialAdReadyImpl() {
  // Both parts are needed: a load completion fills the slot first and raises the flag only once
  // the handlers are bound.
  return rewardedInterstitialAd() && rewardedInterstitialHighECPMLoaded();
}

// Works as the video's load does, but with its own status and backoff, and without selectors or a
// reload hook, since this format has no fallback unit.
void AdmobAdsManager::LoadRewardedInterstitialImpl() {
  auto& status = Handler::statics(world()).riAdStatus;
  if (!isAdmobInitialized || IsRewardedInterstitialAdReadyImpl() ||
      status == AdsLoadingStatus::Loading || !IsReachable())
    return;
  Admob_LogHelper::LogSender(channel(), AdmobEvents::LoadRewardedInterstitialAd_H_ECPM);
  status = AdsLoadingStatus::Loading;
  std::shared_ptr<Shared> shared = shared_;
  services().primary->Load(
      AdFormat::RewardedInterstitial, ADMOB_ID.RewardedInt, tb::ads::AdRequest{},
      [shared](AdPtr ad, std::optional<tb::ads::AdError> error) {
        if (error) {
          shared->Log("Rewarded interstitial ad failed to load an ad with error : " +
                      error->GetMessage());
          shared->HandOff([](AdmobAdsManager& m) {
            Handler::statics(m.world()).riAdStatus = AdsLoadingStatus::NotLoaded;
            const float wait = m.shared_->ri_retry.load();
            m.shared_->ri_retry.store(std::min(wait * 2.0f, kMaxRewardedRetry));
            m.Invoke(&AdmobAdsManager::RetryRewardedInterstitial, wait,
                     "RetryRewardedInterstitial");
          });
          return;
        }
        if (!ad) {
          shared->Log(
              "Unexpected error: Rewarded interstitial load event fired with null ad and null "
              "error.");
          return;
        }
        shared->ri_retry.store(2.0f);
        const auto response = ad->GetResponseInfo();
        shared->Log("Rewarded interstitial ad loaded with response : " +
                    (response ? response->ToString() : std::string()));
        // The ad can be seen in the slot before its handlers are bound; the readiness check and
        // the show both test the loaded flag as well, which holds them back until then.
        shared->Set(shared->rewarded_interstitial, ad);
        RegisterEventHandlers(shared, ad);  // sets the loaded flag last, after binding
      });
}

// Kept while offline, as the video's retry is.
void AdmobAdsManager::RetryRewardedInterstitial() {
  if (!IsReachable()) {
    const float wait = shared_->ri_retry.load();
    shared_->ri_retry.store(std::min(wait * 2.0f, kMaxRewardedRetry));
    Invoke(&AdmobAdsManager::RetryRewardedInterstitial, wait, "RetryRewardedInterstitial");
    return;
  }
  LoadRewardedInterstitialImpl();
}

// Unlike the video's handlers, these test no selector. Opening only clears the status and reports;
// the reward and the next load wait for the close.
void AdmobAdsManager::RegisterEventHandlers(const std::shared_ptr<Shared>& shared,
                                            const AdPtr& ad) {
  auto& ev = ad->events;
  ev.OnAdPaid = nullptr;
  ev.OnAdImpressionRecorded = [shared] {
    shared->Log("Rewarded interstitial ad recorded an impression.");
  };
  ev.OnAdClicked = [shared] { shared->Log("Rewarded interstitial ad was clicked."); };
  ev.OnAdFullScreenContentOpened = [shared] {
    shared->Log("Rewarded interstitial ad has presented.");
    shared->HandOff([](AdmobAdsManager& m) {
      Handler::statics(m.world()).riAdStatus = AdsLoadingStatus::NotLoaded;
      Admob_LogHelper::LogSender(m.channel(), AdmobEvents::RewardedInterstitialAdDisplayed_H_ECPM);
    });
  };
  ev.OnAdFullScreenContentClosed = [shared] {
    shared->Log("Rewarded interstitial ad has dismissed presentation.");
    shared->HandOff([](AdmobAdsManager& m) {
      // The flag must drop before the reload below: the slot still holds the dismissed ad, so with
      // the flag up the format would count as ready and the load would return.
      m.shared_->ri_loaded.store(false);
      Handler::statics(m.world()).riAdStatus = AdsLoadingStatus::NotLoaded;
      Admob_LogHelper::LogSender(m.channel(), AdmobEvents::RewardedInterstitialAdClosed_H_ECPM);
      // Paid before the reload, so a reward that asks at once for another rewarded interstitial
      // finds the flag down and no ad is shown.
      m.PayReward();
      m.LoadRewardedInterstitialImpl();
    });
  };
  ev.OnAdFullScreenContentFailed = [shared](const tb::ads::AdError&) {
    shared->HandOff([](AdmobAdsManager& m) {
      Handler::statics(m.world()).riAdStatus = AdsLoadingStatus::NotLoaded;
      Logging::Log(m.channel(), "Admob:riad:FailedToShow:HCPM");
    });
  };
  // The loaded flag goes up once the handlers are bound: from then on a show may start.
  shared->ri_loaded.store(true);
}

void AdmobAdsManager::ShowRewardedInterstitialAdImpl(RewardUserDelegate _delegate) {
  // Stored before Show, since the close handler pays from this slot.
  s().NotifyReward = std::move(_delegate);
  Admob_LogHelper::LogSender(channel(), AdmobEvents::ShowRewardedInterstitialAd_H_ECPM);
  AdPtr ad = rewardedInterstitialAd();
  if (ad && rewardedInterstitialHighECPMLoaded()) {
    ad->Show(&AdmobAdsManager::userEarnedRewardCallback);
  }
}

// The reward is paid at dismissal, whatever the network grants.
void AdmobAdsManager::userEarnedRewardCallback(const tb::ads::Reward&) {}

}  // namespace toybox
