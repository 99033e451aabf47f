// An ad service with no network behind it: every query answers false and every other
// operation does nothing. It stands on the ad layer until a real implementation replaces
// it, and serves tests that need a live service; its calls still show in the trace.
#pragma once

#include "ads/handler.h"

namespace tb {
class ComponentRegistry;
}

namespace toybox {

class NullAdService : public Handler {
 public:
  static constexpr const char* kTypeName = "NullAdService";
  static void Register(tb::ComponentRegistry& r);

 protected:
  bool IsInterstitialAdReadyImpl() override { return false; }
  void ShowInterstitialAdImpl() override {}
  void LoadInterstitialAdImpl() override {}
  bool IsSmallFirstBannerReadyImpl() override { return false; }
  void Load_SmallBanner1Impl() override {}
  void Show_SmallBanner1Impl() override {}
  void Hide_SmallBanner1EventImpl() override {}
  bool IsSecondBannerReadyImpl() override { return false; }
  void Load_SmallBanner2Impl() override {}
  void Show_SmallBanner2Impl() override {}
  void Hide_SmallBanner2EventImpl() override {}
  bool IsMediumBannerReadyImpl() override { return false; }
  void LoadMediumBannerImpl() override {}
  void ShowMediumBannerImpl(AdPosition) override {}
  void HideMediumBannerEventImpl() override {}
  bool IsRewardedAdReadyImpl() override { return false; }
  void LoadRewardedVideoImpl() override {}
  void ShowRewardedVideoImpl(RewardUserDelegate) override {}
  void LoadRewardedInterstitialImpl() override {}
  void ShowRewardedInterstitialAdImpl(RewardUserDelegate) override {}
  bool IsRewardedInterstitialAdReadyImpl() override { return false; }
};

}  // namespace toybox
