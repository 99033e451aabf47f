// The ad service: the one object every scene asks for ads.
//
// Scenes never keep it: at each use they look it up with Handler::Find and skip their ad
// step when it answers null (before the splash switches the ad layer on, or in a world
// without one).
//
// How an implementation is written. The twenty-one ad operations below are public and
// non-virtual: each writes one "adcall" trace line ({"op": "ShowMediumBanner", "args": [6]})
// and then runs the matching protected virtual `...Impl`. An implementation overrides every
// `...Impl` and never the public names, so whatever it does, each call a scene makes shows in
// the trace exactly once. Inside the implementation, call the `...Impl` functions directly:
// the service's own steps (a load that checks its readiness first, a reload after a close)
// are not scenes' calls and stay out of the "adcall" lines.
//
// The object the service sits on survives scene changes from the moment the service is
// created; implementations put their own creation steps in OnCreated().
#pragma once

#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <string_view>

#include "ads/ad_position.h"
#include "ads/ads_loading_status.h"
#include "engine/audio.h"
#include "engine/component.h"
#include "engine/registry.h"
#include "engine/world.h"

namespace toybox {

class Handler : public tb::Component {
 public:
  // The caller's reward, kept by a rewarded show and called when the reward is due.
  using RewardUserDelegate = std::function<void()>;
  // What the caller wants done after the loading overlay's interstitial step.
  using AfterLoading = std::function<void()>;

  // Shared by every ad service of a world; written only by the implementation.
  struct Statics {
    AdsLoadingStatus rAdStatus = AdsLoadingStatus::NotLoaded;             // rewarded video
    AdsLoadingStatus riAdStatus = AdsLoadingStatus::NotLoaded;            // rewarded interstitial
    AdsLoadingStatus iAdStatus = AdsLoadingStatus::NotLoaded;             // interstitial
    AdsLoadingStatus smallBannerStatus = AdsLoadingStatus::NotLoaded;     // first small banner
    AdsLoadingStatus small2ndBannerStatus = AdsLoadingStatus::NotLoaded;  // second small banner
    AdsLoadingStatus mediumBannerStatus = AdsLoadingStatus::NotLoaded;    // medium banner
  };
  static Statics& statics(tb::World& world) { return world.Statics<Statics>(); }

  // The live ad service (an active object carrying one), or null.
  static Handler* Find(tb::World& world);
  // Sets the background music's volume; nothing when no ad service (or no music) is there.
  static void SetMusicVolume(tb::World& world, float volume);

  // --- Editor-set fields ---
  bool EnableTestModeAds = false;      // test ad units and the fallback network's test mode
  bool DisableDebugLogs = true;        // silences the ad layer's debug lines
  tb::ObjectRef Loading;               // the loading overlay, carrying LoadingAds
  tb::Ref<tb::AudioSource> soundGame;  // the game's background music
  std::int32_t a = 0;                  // which rewarded format ShowRewardedAdsBoth tries next

  // --- The ad operations, in slot order (each traced, then its ...Impl) ---
  bool IsInterstitialAdReady();
  void ShowInterstitialAd();
  void LoadInterstitialAd();
  bool IsSmallFirstBannerReady();
  void Load_SmallBanner1();
  void Show_SmallBanner1();
  void Hide_SmallBanner1Event();
  bool IsSecondBannerReady();
  void Load_SmallBanner2();
  void Show_SmallBanner2();
  void Hide_SmallBanner2Event();
  bool IsMediumBannerReady();
  void LoadMediumBanner();
  void ShowMediumBanner(AdPosition pos);
  void HideMediumBannerEvent();
  bool IsRewardedAdReady();
  void LoadRewardedVideo();
  void ShowRewardedVideo(RewardUserDelegate _delegate);
  void LoadRewardedInterstitial();
  void ShowRewardedInterstitialAd(RewardUserDelegate _delegate);
  bool IsRewardedInterstitialAdReady();

  // --- What every ad service does the same way ---
  // Hands over to the loading overlay: sets its IsTimeScaled, stores `afterLoading` (may be
  // empty) as its callback, replacing any earlier one, and switches the overlay on.
  void ShowInt(AfterLoading afterLoading, bool IsTimeScaled);
  // The same from a button: no callback.
  void ShowIntWithoutCallback(bool IsTimeScaled);
  // Alternates the rewarded formats: a = 0 tries the video and sets 1, a = 1 tries the
  // rewarded interstitial and sets 0; any other value does nothing.
  void ShowRewardedAdsBoth(RewardUserDelegate _delegate);
  // ShowRewardedAdsBoth with GiveReward as the reward.
  void ShowRewardVideo();
  // Writes "RewardGiven" to the debug log, whatever the ad layer's log switch says.
  void GiveReward();

  // Declares the fields and button commands shared by every ad service on the type of an
  // implementation: Handler::Declare(r.Add<MyService>("MyService")).Field(...) for its own.
  template <class T>
  static tb::TypeBuilder<T> Declare(tb::TypeBuilder<T> b);

 protected:
  // Marks the service's object to survive scene changes, then runs OnCreated().
  void Created() final;
  virtual void OnCreated() {}

  virtual bool IsInterstitialAdReadyImpl() = 0;
  virtual void ShowInterstitialAdImpl() = 0;
  virtual void LoadInterstitialAdImpl() = 0;
  virtual bool IsSmallFirstBannerReadyImpl() = 0;
  virtual void Load_SmallBanner1Impl() = 0;
  virtual void Show_SmallBanner1Impl() = 0;
  virtual void Hide_SmallBanner1EventImpl() = 0;
  virtual bool IsSecondBannerReadyImpl() = 0;
  virtual void Load_SmallBanner2Impl() = 0;
  virtual void Show_SmallBanner2Impl() = 0;
  virtual void Hide_SmallBanner2EventImpl() = 0;
  virtual bool IsMediumBannerReadyImpl() = 0;
  virtual void LoadMediumBannerImpl() = 0;
  virtual void ShowMediumBannerImpl(AdPosition pos) = 0;
  virtual void HideMediumBannerEventImpl() = 0;
  virtual bool IsRewardedAdReadyImpl() = 0;
  virtual void LoadRewardedVideoImpl() = 0;
  virtual void ShowRewardedVideoImpl(RewardUserDelegate _delegate) = 0;
  virtual void LoadRewardedInterstitialImpl() = 0;
  virtual void ShowRewardedInterstitialAdImpl(RewardUserDelegate _delegate) = 0;
  virtual bool IsRewardedInterstitialAdReadyImpl() = 0;

 private:
  void TraceCall(std::string_view op,
                 nlohmann::ordered_json args = nlohmann::ordered_json::array());
  // The rewarded alternation without a trace line of its own.
  void AlternateRewarded(RewardUserDelegate reward);

  template <class T, class... Args>
  static auto AsMember(void (Handler::*method)(Args...)) -> void (T::*)(Args...) {
    return method;
  }
};

template <class T>
tb::TypeBuilder<T> Handler::Declare(tb::TypeBuilder<T> b) {
  static_assert(std::is_base_of_v<Handler, T>, "Declare is for ad services");
  b.Field("EnableTestModeAds", &Handler::EnableTestModeAds)
      .Field("DisableDebugLogs", &Handler::DisableDebugLogs)
      .Field("Loading", &Handler::Loading)
      .Field("soundGame", &Handler::soundGame)
      .Field("a", &Handler::a)
      .Command("ShowInterstitialAd", AsMember<T>(&Handler::ShowInterstitialAd))
      .Command("LoadInterstitialAd", AsMember<T>(&Handler::LoadInterstitialAd))
      .Command("Load_SmallBanner1", AsMember<T>(&Handler::Load_SmallBanner1))
      .Command("Show_SmallBanner1", AsMember<T>(&Handler::Show_SmallBanner1))
      .Command("Hide_SmallBanner1Event", AsMember<T>(&Handler::Hide_SmallBanner1Event))
      .Command("Load_SmallBanner2", AsMember<T>(&Handler::Load_SmallBanner2))
      .Command("Show_SmallBanner2", AsMember<T>(&Handler::Show_SmallBanner2))
      .Command("Hide_SmallBanner2Event", AsMember<T>(&Handler::Hide_SmallBanner2Event))
      .Command("LoadMediumBanner", AsMember<T>(&Handler::LoadMediumBanner))
      .Command("ShowMediumBanner", AsMember<T>(&Handler::ShowMediumBanner))
      .Command("HideMediumBannerEvent", AsMember<T>(&Handler::HideMediumBannerEvent))
      .Command("LoadRewardedVideo", AsMember<T>(&Handler::LoadRewardedVideo))
      .Command("LoadRewardedInterstitial", AsMember<T>(&Handler::LoadRewardedInterstitial))
      .Command("ShowInt", AsMember<T>(&Handler::ShowIntWithoutCallback))
      .Command("ShowRewardVideo", AsMember<T>(&Handler::ShowRewardVideo))
      .Command("GiveReward", AsMember<T>(&Handler::GiveReward));
  return b;
}

}  // namespace toybox
