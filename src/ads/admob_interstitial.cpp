// Interstitials: one primary unit, and the fallback network's unit after a loaded primary
// interstitial fails to open; back to the primary once the fallback one has been shown or has
// failed to show.
#include <utility>

#include "ads/admob_ads_manager.h"
#include "ads/logging.h"

namespace toybox {

using tb::ads::AdFormat;

// Readiness asks the held ad itself and not iAdStatus, so it speaks for the primary unit alone,
// even while the fallback unit is selected. It gives false when no ad is held.
bool AdmobAdsManager::IsInterstitialAdReadyImpl() {
  AdPtr ad = Interstitial_High_Ecpm();
  return ad && ad->CanShowAd();
}

// Two flags in the statics choose the network: Interstitial_HighEcpm sends the request to the
// primary unit, otherwise NimbusAds sends it to the fallback unit, and with both false nothing is
// requested. The method also sits on the Int_Nimbus hook, so the failed-to-open handler can run it
// again after switching the flags.
void AdmobAdsManager::LoadInterstitialAdImpl() {
  Statics& st = s();
  auto& status = Handler::statics(world()).iAdStatus;
  if (!isAdmobInitialized || IsInterstitialAdReadyImpl() || status == AdsLoadingStatus::Loading ||
      !AdsAllowed())
    return;
  if (!IsReachable()) return;
  if (st.Interstitial_HighEcpm) {
    // Subscribed ahead of the request, so that a later failure to open finds this method on the
    // hook. The handlers for impression, open and close take it off again.
    st.Int_Nimbus.Add(*this, &AdmobAdsManager::LoadInterstitialAdImpl);
    Admob_LogHelper::LogSender(channel(), AdmobEvents::LoadInterstitial_High_Ecpm);
    status = AdsLoadingStatus::Loading;
    // The callback keeps its own hold on the shared block and captures no manager pointer; work on
    // the manager's state goes through HandOff.
    std::shared_ptr<Shared> shared = shared_;
    services().primary->Load(
        AdFormat::Interstitial, ADMOB_ID.Intersitial, tb::ads::AdRequest{},
        [shared](AdPtr ad, std::optional<tb::ads::AdError> error) {
          if (error) {
            shared->GAEvent("Interstitial ad failed to load an ad with error : " +
                            error->GetMessage());
            // The request is over: without this the status would stay Loading and no
            // interstitial would load again in the run. Its hook subscription goes with it.
            shared->HandOff([](AdmobAdsManager& m) {
              Handler::statics(m.world()).iAdStatus = AdsLoadingStatus::NotLoaded;
              m.s().Int_Nimbus.Remove(m, &AdmobAdsManager::LoadInterstitialAdImpl);
            });
            return;
          }
          if (!ad) {
            shared->GAEvent(
                "Unexpected error: Interstitial load event fired with null ad and null error.");
            return;
          }
          const auto response = ad->GetResponseInfo();
          shared->GAEvent("Interstitial ad loaded with response : " +
                          (response ? response->ToString() : std::string()));
          // Handlers first: once stored, the main thread may show the ad at any moment.
          BindIntersititialHighEcpmEvents(shared, ad);
          shared->Set(shared->interstitial, ad);
        });
  } else if (st.NimbusAds) {
    Admob_LogHelper::LogGAEvent(channel(), "Load_Nimbus_Int");
    if (services().fallback)
      services().fallback->Load(ADMOB_ID.Nimbus_Interstitial_ID, LoadListener());
  }
}

void AdmobAdsManager::BindIntersititialHighEcpmEvents(const std::shared_ptr<Shared>& shared,
                                                      const AdPtr& ad) {
  auto& ev = ad->events;
  ev.OnAdPaid = [shared](const tb::ads::AdValue& value) {
    shared->GAEvent("Interstitial ad paid " + std::to_string(value.Value) + " " +
                    value.CurrencyCode + ".");
  };
  ev.OnAdImpressionRecorded = [shared] {
    shared->GAEvent("Interstitial ad recorded an impression.");
    shared->HandOff([](AdmobAdsManager& m) {
      Statics& st = m.s();
      if (!st.Interstitial_HighEcpm) return;
      // Loaded is written here, at the impression, while a successful load leaves the status at
      // Loading. Until one of these handlers moves it, the Loading guard refuses another request.
      Handler::statics(m.world()).iAdStatus = AdsLoadingStatus::Loaded;
      Admob_LogHelper::LogSender(m.channel(), AdmobEvents::Interstitial_Loaded_High_Ecpm);
      st.Int_Nimbus.Remove(m, &AdmobAdsManager::LoadInterstitialAdImpl);
      st.Interstitial_HighEcpm = true;
      st.NimbusAds = false;
    });
  };
  ev.OnAdClicked = [shared] { shared->GAEvent("Interstitial ad was clicked."); };
  ev.OnAdFullScreenContentOpened = [shared] {
    shared->GAEvent("Interstitial ad full screen content opened.");
    shared->HandOff([](AdmobAdsManager& m) {
      Statics& st = m.s();
      // The status drops before the flag test, so it is reset even if the fallback has been
      // selected since. The log event and the hook removal below belong to the primary unit alone.
      Handler::statics(m.world()).iAdStatus = AdsLoadingStatus::NotLoaded;
      if (!st.Interstitial_HighEcpm) return;
      Admob_LogHelper::LogSender(m.channel(), AdmobEvents::Interstitial_Displayed_High_Ecpm);
      st.Int_Nimbus.Remove(m, &AdmobAdsManager::LoadInterstitialAdImpl);
    });
  };
  ev.OnAdFullScreenContentClosed = [shared] {
    shared->GAEvent("Interstitial ad full screen content closed.");
    shared->HandOff([](AdmobAdsManager& m) {
      Statics& st = m.s();
      Admob_LogHelper::LogSender(m.channel(), AdmobEvents::Interstitial_Closed_High_Ecpm);
      Handler::statics(m.world()).iAdStatus = AdsLoadingStatus::NotLoaded;
      if (!st.Interstitial_HighEcpm) return;
      // Destroys the held ad. This handler starts no new request, so the next interstitial waits
      // for another load call.
      if (AdPtr held = m.Interstitial_High_Ecpm()) held->Destroy();
      st.Int_Nimbus.Remove(m, &AdmobAdsManager::LoadInterstitialAdImpl);
      st.Interstitial_HighEcpm = true;
      st.NimbusAds = false;
    });
  };
  ev.OnAdFullScreenContentFailed = [shared](const tb::ads::AdError& error) {
    shared->GAEvent("Interstitial ad failed to open full screen content with error : " +
                    error.GetMessage());
    shared->HandOff([](AdmobAdsManager& m) {
      Statics& st = m.s();
      if (!st.Interstitial_HighEcpm) return;
      Handler::statics(m.world()).iAdStatus = AdsLoadingStatus::NoInventory;
      Admob_LogHelper::LogSender(m.channel(), AdmobEvents::Interstitial_NoInventory_High_Ecpm);
      // Both flags must change before the hook runs. NoInventory gets the call past the Loading
      // guard, and the switched flags lead LoadInterstitialAdImpl to its fallback branch; invoking
      // first would take the primary branch again.
      st.Interstitial_HighEcpm = false;
      st.NimbusAds = true;
      st.Int_Nimbus.Invoke(m.world());
    });
  };
}

void AdmobAdsManager::ShowInterstitialAdImpl() {
  if (!AdsAllowed() || !isAdmobInitialized) return;
  Statics& st = s();
  if (st.Interstitial_HighEcpm) {
    // A primary ad that is missing or cannot be shown ends the call without trying the fallback;
    // the switch between networks is made in the failed-to-open handler.
    AdPtr ad = Interstitial_High_Ecpm();
    if (ad && ad->CanShowAd()) {
      Admob_LogHelper::LogSender(channel(), AdmobEvents::Interstitial_WillDisplay_High_Ecpm);
      ad->Show();
    }
  } else if (st.NimbusAds) {
    Admob_LogHelper::LogGAEvent(channel(), "nimbus_interstitial_loaded");
    if (services().fallback)
      services().fallback->Show(ADMOB_ID.Nimbus_Interstitial_ID, ShowListener());
  }
}

}  // namespace toybox
