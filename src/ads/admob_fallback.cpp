// The fallback network's listener callbacks, shared by the interstitial and the rewarded
// video. Each looks at the interstitial unit first and the rewarded unit second, and ignores
// any other. They run on the main thread, at once; their debug lines are not switchable.
#include "ads/admob_ads_manager.h"
#include "ads/logging.h"

namespace toybox {

using tb::ads::FallbackError;
using tb::ads::ShowCompletionState;

namespace {
// Passes switchable as false, so these lines do not depend on the logging switch.
void Direct(AdLogChannel& channel, std::string text) {
  channel.DebugLine(std::move(text), tb::LogLevel::Info, /*switchable=*/false);
}
}  // namespace

// A loaded fallback ad takes over from the high tier: its own flag goes on and the matching high
// flag goes off, for that ad type only. An unknown unit changes nothing beyond the log line.
void AdmobAdsManager::OnNimbusAdsAdLoaded(const std::string& unit) {
  Direct(channel(), "Enter1");
  Statics& st = s();
  auto& statuses = Handler::statics(world());
  if (unit == ADMOB_ID.Nimbus_Interstitial_ID) {
    statuses.iAdStatus = AdsLoadingStatus::Loaded;
    st.NimbusAds = true;
    st.Interstitial_HighEcpm = false;
  } else if (unit == ADMOB_ID.Nimbus_RewardedVideo) {
    statuses.rAdStatus = AdsLoadingStatus::Loaded;
    st.RewardVideo_High_Ecpm = false;
    st.NimbusRewarded = true;
  }
}

void AdmobAdsManager::OnNimbusAdsFailedToLoad(const std::string& unit, FallbackError error,
                                              const std::string& message) {
  Direct(channel(),
         "Error loading Ad Unit: " + unit + " - " + tb::ads::ToString(error) + " - " + message);
  Statics& st = s();
  auto& statuses = Handler::statics(world());
  if (unit == ADMOB_ID.Nimbus_Interstitial_ID) {
    statuses.iAdStatus = AdsLoadingStatus::Loaded;
    st.NimbusAds = true;
    st.Interstitial_HighEcpm = false;
  } else if (unit == ADMOB_ID.Nimbus_RewardedVideo) {
    statuses.rAdStatus = AdsLoadingStatus::Loaded;
    st.RewardVideo_High_Ecpm = false;
    st.NimbusRewarded = true;
    Direct(channel(), "Ad_Failed");
  }
}

void AdmobAdsManager::OnNimbusAdsShowFailure(const std::string& unit, FallbackError error,
                                             const std::string& message) {
  Direct(channel(),
         "Error showing Ad Unit " + unit + ": " + tb::ads::ToString(error) + " - " + message);
  Statics& st = s();
  auto& statuses = Handler::statics(world());
  if (unit == ADMOB_ID.Nimbus_Interstitial_ID) {
    statuses.iAdStatus = AdsLoadingStatus::Loaded;
    st.NimbusAds = false;
    st.Interstitial_HighEcpm = true;
  } else if (unit == ADMOB_ID.Nimbus_RewardedVideo) {
    statuses.rAdStatus = AdsLoadingStatus::Loaded;
    st.RewardVideo_High_Ecpm = true;
    st.NimbusRewarded = false;
  }
}

// Start and click change no state; the return to the high tier waits for the show to complete.
void AdmobAdsManager::OnNimbusAdsShowStart(const std::string&) {}
void AdmobAdsManager::OnNimbusAdsShowClick(const std::string&) {}

// Ends a fallback show and gives the turn back to the high tier. The interstitial does this for
// any completion state, whereas the rewarded video requires Completed.
void AdmobAdsManager::OnNimbusAdsShowComplete(const std::string& unit, ShowCompletionState state) {
  Statics& st = s();
  if (unit == ADMOB_ID.Nimbus_Interstitial_ID) {
    Handler::statics(world()).iAdStatus = AdsLoadingStatus::NotLoaded;
    st.Interstitial_HighEcpm = true;
    st.NimbusAds = false;
    Direct(channel(), "Ad_completed");
  } else if (unit == ADMOB_ID.Nimbus_RewardedVideo) {
    // A rewarded video that was not watched to the end pays nothing, and its flags stay as they
    // were.
    if (state != ShowCompletionState::Completed) return;
    Direct(channel(), "Nimbus Ads Rewarded Ad Completed");
    st.RewardVideo_High_Ecpm = true;
    st.NimbusRewarded = false;
    // Called after the flags are restored, so whatever the reward triggers already sees the high
    // tier selected.
    PayReward();
    Direct(channel(), "Ad_completed");
    // The fallback service may be absent. When present, the next rewarded video is requested at
    // once; the interstitial branch requests nothing here.
    if (services().fallback)
      services().fallback->Load(ADMOB_ID.Nimbus_RewardedVideo, LoadListener());
  }
}

}  // namespace toybox
