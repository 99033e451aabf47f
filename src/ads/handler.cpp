/*
 * Gives callers one traced entry point for each ad operation and leaves the work to the Impl
 * methods of the concrete service. Simple operations emit a trace record first and then forward,
 * so the record precedes whatever the implementation does. Combined operations emit their own
 * record and call the Impl methods directly, which keeps one request from being traced twice. The
 * service object is kept across scenes, and the turn of the two rewarded formats is kept in the
 * member a.
 */
#include "ads/handler.h"

#include <utility>

#include "ads/placement/loading_ads.h"
#include "engine/object.h"

namespace toybox {

namespace {
using Args = nlohmann::ordered_json;
}

Handler* Handler::Find(tb::World& world) {
  return world.FindObjectOfType<Handler>();
}

// Does nothing when the world has no service or the service's music source is gone, so callers
// need not check for either.
void Handler::SetMusicVolume(tb::World& world, float volume) {
  Handler* service = Find(world);
  if (!service) return;
  if (tb::AudioSource* music = service->soundGame.get()) music->SetVolume(volume);
}

void Handler::Created() {
  world().KeepAcrossScenes(object());
  OnCreated();
}

void Handler::TraceCall(std::string_view op, nlohmann::ordered_json args) {
  world().trace().Emit("adcall", {{"op", op}, {"args", std::move(args)}});
}

// ---------------------------------------------------------------- the traced operations

bool Handler::IsInterstitialAdReady() {
  TraceCall("IsInterstitialAdReady");
  return IsInterstitialAdReadyImpl();
}

void Handler::ShowInterstitialAd() {
  TraceCall("ShowInterstitialAd");
  ShowInterstitialAdImpl();
}

void Handler::LoadInterstitialAd() {
  TraceCall("LoadInterstitialAd");
  LoadInterstitialAdImpl();
}

bool Handler::IsSmallFirstBannerReady() {
  TraceCall("IsSmallFirstBannerReady");
  return IsSmallFirstBannerReadyImpl();
}

void Handler::Load_SmallBanner1() {
  TraceCall("Load_SmallBanner1");
  Load_SmallBanner1Impl();
}

void Handler::Show_SmallBanner1() {
  TraceCall("Show_SmallBanner1");
  Show_SmallBanner1Impl();
}

void Handler::Hide_SmallBanner1Event() {
  TraceCall("Hide_SmallBanner1Event");
  Hide_SmallBanner1EventImpl();
}

bool Handler::IsSecondBannerReady() {
  TraceCall("IsSecondBannerReady");
  return IsSecondBannerReadyImpl();
}

void Handler::Load_SmallBanner2() {
  TraceCall("Load_SmallBanner2");
  Load_SmallBanner2Impl();
}

void Handler::Show_SmallBanner2() {
  TraceCall("Show_SmallBanner2");
  Show_SmallBanner2Impl();
}

void Handler::Hide_SmallBanner2Event() {
  TraceCall("Hide_SmallBanner2Event");
  Hide_SmallBanner2EventImpl();
}

bool Handler::IsMediumBannerReady() {
  TraceCall("IsMediumBannerReady");
  return IsMediumBannerReadyImpl();
}

void Handler::LoadMediumBanner() {
  TraceCall("LoadMediumBanner");
  LoadMediumBannerImpl();
}

void Handler::ShowMediumBanner(AdPosition pos) {
  // The position is traced as its integer value, and Args::array keeps a single argument inside a
  // JSON array.
  TraceCall("ShowMediumBanner", Args::array({static_cast<std::int32_t>(pos)}));
  ShowMediumBannerImpl(pos);
}

void Handler::HideMediumBannerEvent() {
  TraceCall("HideMediumBannerEvent");
  HideMediumBannerEventImpl();
}

bool Handler::IsRewardedAdReady() {
  TraceCall("IsRewardedAdReady");
  return IsRewardedAdReadyImpl();
}

void Handler::LoadRewardedVideo() {
  TraceCall("LoadRewardedVideo");
  LoadRewardedVideoImpl();
}

void Handler::ShowRewardedVideo(RewardUserDelegate _delegate) {
  TraceCall("ShowRewardedVideo");
  ShowRewardedVideoImpl(std::move(_delegate));
}

void Handler::LoadRewardedInterstitial() {
  TraceCall("LoadRewardedInterstitial");
  LoadRewardedInterstitialImpl();
}

void Handler::ShowRewardedInterstitialAd(RewardUserDelegate _delegate) {
  TraceCall("ShowRewardedInterstitialAd");
  ShowRewardedInterstitialAdImpl(std::move(_delegate));
}

bool Handler::IsRewardedInterstitialAdReady() {
  TraceCall("IsRewardedInterstitialAdReady");
  return IsRewardedInterstitialAdReadyImpl();
}

// ---------------------------------------------------------------- shared operations

void Handler::ShowInt(AfterLoading afterLoading, bool IsTimeScaled) {
  TraceCall("ShowInt", Args::array({IsTimeScaled}));
  tb::GameObject* overlay = Loading.get();
  if (overlay) {
    if (auto* loading = overlay->GetComponent<LoadingAds>()) loading->IsTimeScaled = IsTimeScaled;
  }
  // The callback and the time-scale choice are both written before the overlay is activated, so
  // they are in place when it starts. With no overlay the callback is still stored, but nothing is
  // activated.
  LoadingAds::Notify(world()) = std::move(afterLoading);
  if (overlay) overlay->SetActive(true);
}

void Handler::ShowIntWithoutCallback(bool IsTimeScaled) {
  // The empty callback overwrites one left by an earlier ShowInt, so that one cannot run for this
  // request. The call is traced as ShowInt.
  ShowInt({}, IsTimeScaled);
}

void Handler::ShowRewardedAdsBoth(RewardUserDelegate _delegate) {
  TraceCall("ShowRewardedAdsBoth");
  AlternateRewarded(std::move(_delegate));
}

void Handler::ShowRewardVideo() {
  TraceCall("ShowRewardVideo");
  // The reward may fall due long after this call, so it holds a Ref and not a raw pointer; if the
  // service is gone by then, nothing is given.
  tb::Ref<Handler> self(this);
  AlternateRewarded([self] {
    if (Handler* service = self.get()) service->GiveReward();
  });
}

// Takes the two rewarded formats in turn: with a at 0 the first call asks for the video, the
// second for the rewarded interstitial, the third for the video again. A format with no ad ready
// still uses up its turn, and the other one is not tried in its place.
void Handler::AlternateRewarded(RewardUserDelegate reward) {
  // `a` moves after the show returns, whether or not an ad was shown.
  if (a == 0) {
    ShowRewardedVideoImpl(std::move(reward));
    a = 1;
  } else if (a == 1) {
    ShowRewardedInterstitialAdImpl(std::move(reward));
    a = 0;
  }
}

void Handler::GiveReward() {
  world().log().Info("RewardGiven");
}

}  // namespace toybox
