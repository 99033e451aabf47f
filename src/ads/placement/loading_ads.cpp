#include "ads/placement/loading_ads.h"

#include "ads/handler.h"
#include "engine/registry.h"

namespace toybox {

void LoadingAds::Enabled() {
  Invoke(&LoadingAds::ShowInt, kAskDelay, "ShowInt");
}

void LoadingAds::ShowInt() {
  // Unset in the scene: the overlay sits under the service that owns it.
  Handler* ads = handler ? handler.get() : object().GetComponentInParent<Handler>();
  if (ads) ads->ShowInterstitialAd();
  Invoke(&LoadingAds::ShowNextScreen, kNotifyDelay, "ShowNextScreen");
}

void LoadingAds::ShowNextScreen() {
  if (IsTimeScaled) {
    object().SetActive(false);
  } else {
    Invoke(&LoadingAds::DisableLoading, kHideDelay, "DisableLoading");
  }
  // A copy: the callback may start another ShowInt, which replaces the slot.
  if (std::function<void()> notify = Notify(world())) notify();
}

void LoadingAds::DisableLoading() {
  object().SetActive(false);
}

void LoadingAds::Register(tb::ComponentRegistry& r) {
  r.Add<LoadingAds>(kTypeName)
      .Field("handler", &LoadingAds::handler)
      .Field("IsTimeScaled", &LoadingAds::IsTimeScaled)
      .Command("ShowInt", &LoadingAds::ShowInt)
      .Command("ShowNextScreen", &LoadingAds::ShowNextScreen)
      .Command("DisableLoading", &LoadingAds::DisableLoading);
}

}  // namespace toybox
