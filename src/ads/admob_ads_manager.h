// The ad service: drives the primary ad network (every format) and the fallback network
// (interstitials and rewarded videos, after a primary ad fails to open), and reports each
// step to analytics.
//
// Sources, by concern: admob_ads_manager.cpp (creation, start-up, the rules every format
// shares), admob_interstitial.cpp, admob_banners.cpp, admob_rewarded.cpp and
// admob_fallback.cpp (the fallback network's listener callbacks).
//
// Threads. Contract operations, start-up and the fallback callbacks run on the main thread.
// The primary network may call from its own threads: its load completions act at once but
// touch only the debug log, analytics and the ad slots below (guarded by a lock); every
// handler of a primary ad object does its immediate text there and hands the rest (statuses,
// selectors, hooks, numbered events, rewards, reloads) to the main-thread executor, which runs
// it in the next frame. An initialization result that arrives off the main thread is handed
// over whole, since it runs the start-up loads.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "ads/ad_log_channel.h"
#include "ads/admob_events.h"
#include "ads/admob_id.h"
#include "ads/handler.h"
#include "ads/reload_hook.h"
#include "services/ads/ad_services.h"

namespace tb {
class ComponentRegistry;
}

namespace toybox {

class AdmobAdsManager;

// The reload hooks' own types.
struct InterstitialNimbus : ReloadHook<AdmobAdsManager> {};
struct SmallFirstBannerLow : ReloadHook<AdmobAdsManager> {};
struct SmallBannr2ndLowEcmp : ReloadHook<AdmobAdsManager> {};
struct MediumBannerLowECPM : ReloadHook<AdmobAdsManager> {};
struct RewardVideoNimbus : ReloadHook<AdmobAdsManager> {};

class AdmobAdsManager : public Handler {
 public:
  static constexpr const char* kTypeName = "AdmobAdsManager";
  static void Register(tb::ComponentRegistry& r);

  AdmobAdsManager() = default;
  // A copy keeps the editor-set fields and starts without ads or network state.
  AdmobAdsManager(const AdmobAdsManager& other);
  // Lets go of the loaded ads, whose handlers hold the shared state.
  ~AdmobAdsManager() override;

  using AdPtr = std::shared_ptr<tb::ads::FullScreenAd>;
  using BannerPtr = std::shared_ptr<tb::ads::BannerView>;

  // Class-wide state: one value per world, kept across scene changes. Each selector pair has
  // exactly one member set at any time.
  struct Statics {
    bool isSmallBannerLoadedFirst = false;
    bool isSmallBannerLoadedSecond = false;
    bool isMediumBannerLoaded = false;
    bool Interstitial_HighEcpm = true;  // interstitials from the primary network
    bool NimbusAds = false;             // ... from the fallback network
    bool FirstBanner_Medium_Ecpm = true;
    bool FirstBanner_Low_Ecpm = false;
    bool SecondBanner_Medium_Ecpm = true;
    bool SecondBanner_Low_Ecpm = false;
    bool MediumBanner_Medium_Ecpm = true;
    bool MediumBanner_Low_Ecpm = false;
    RewardUserDelegate NotifyReward;    // the pending reward of both rewarded formats
    bool RewardVideo_High_Ecpm = true;  // rewarded videos from the primary network
    bool NimbusRewarded = false;        // ... from the fallback network
    InterstitialNimbus Int_Nimbus;
    SmallFirstBannerLow First_Small_Banner_Low_Ecpm;
    SmallBannr2ndLowEcmp Second_Small_banner_Low_Ecpm;
    MediumBannerLowECPM MediumbannerLowEcpm;
    RewardVideoNimbus RewardVideo_Nimbus;
  };
  static Statics& statics(tb::World& world) { return world.Statics<Statics>(); }
  // The class-wide switch: true silences the ad layer's debug log.
  static std::atomic<bool>& Logs(tb::World& world) { return AdLogChannel::For(world)->Logs; }

  // --- Editor-set fields (after Handler's) ---
  AdPosition banner1 = AdPosition::Top;  // where the first small banner sits
  AdPosition banner2 = AdPosition::Top;  // where the second small banner sits
  ADMobID AndroidAdmob_ID;               // the live unit set
  ADMobID IosAndroid_ID;                 // a second live set; never selected
  ADMobID TestAdmob_ID;                  // the test unit set
  ADMobID ADMOB_ID;                      // the set in use, chosen at creation

  // --- State ---
  bool isAdmobInitialized = false;  // a matching adapter reported ready; never cleared
  BannerPtr SmallBanner_L_Low_ECPM, SmallBanner_L_Medium_Ecpm;
  BannerPtr SmallBanner_R_Low_ECPM, SmallBanner_R_Medium_Ecpm;
  BannerPtr MediumBannerMediumEcpm, MediumBannerLowEcpm;
  // The full-screen ad objects last loaded (written by load completions on any thread).
  AdPtr Interstitial_High_Ecpm() const {
    return shared_ ? shared_->Get(shared_->interstitial) : nullptr;
  }
  AdPtr rewardBasedVideo() const { return shared_ ? shared_->Get(shared_->rewarded) : nullptr; }
  AdPtr rewardedInterstitialAd() const {
    return shared_ ? shared_->Get(shared_->rewarded_interstitial) : nullptr;
  }
  bool rewardedInterstitialHighECPMLoaded() const { return shared_ && shared_->ri_loaded.load(); }

  // --- Start-up ---
  void InitAdmob();
  void InitializeAds();
  void MediationAdapterConsent(const std::string& AdapterClassname);

  // --- Fallback network listener callbacks (main thread) ---
  void OnInitializationComplete();
  void OnInitializationFailed(tb::ads::FallbackError error, const std::string& message);
  void OnNimbusAdsAdLoaded(const std::string& unit);
  void OnNimbusAdsFailedToLoad(const std::string& unit, tb::ads::FallbackError error,
                               const std::string& message);
  void OnNimbusAdsShowFailure(const std::string& unit, tb::ads::FallbackError error,
                              const std::string& message);
  void OnNimbusAdsShowStart(const std::string& unit);
  void OnNimbusAdsShowClick(const std::string& unit);
  void OnNimbusAdsShowComplete(const std::string& unit, tb::ads::ShowCompletionState state);

  // Shows the first small banner (a button command).
  void ShowBanner();
  // The earned-reward callback of rewarded-interstitial shows: does nothing.
  static void userEarnedRewardCallback(const tb::ads::Reward& reward);

  // Longest wait between retries of a rewarded load that failed, seconds.
  static constexpr float kMaxRewardedRetry = 64.0f;

 protected:
  void OnCreated() override;
  void Start() override;

  bool IsInterstitialAdReadyImpl() override;
  void ShowInterstitialAdImpl() override;
  void LoadInterstitialAdImpl() override;
  bool IsSmallFirstBannerReadyImpl() override;
  void Load_SmallBanner1Impl() override;
  void Show_SmallBanner1Impl() override;
  void Hide_SmallBanner1EventImpl() override;
  bool IsSecondBannerReadyImpl() override;
  void Load_SmallBanner2Impl() override;
  void Show_SmallBanner2Impl() override;
  void Hide_SmallBanner2EventImpl() override;
  bool IsMediumBannerReadyImpl() override;
  void LoadMediumBannerImpl() override;
  void ShowMediumBannerImpl(AdPosition pos) override;
  void HideMediumBannerEventImpl() override;
  bool IsRewardedAdReadyImpl() override;
  void LoadRewardedVideoImpl() override;
  void ShowRewardedVideoImpl(RewardUserDelegate _delegate) override;
  void LoadRewardedInterstitialImpl() override;
  void ShowRewardedInterstitialAdImpl(RewardUserDelegate _delegate) override;
  bool IsRewardedInterstitialAdReadyImpl() override;

 private:
  // What the network's threads may touch: the channel, the executor, the ad slots.
  struct Shared {
    std::shared_ptr<AdLogChannel> channel;
    tb::ads::MainThreadExecutor* executor = nullptr;
    tb::Ref<AdmobAdsManager> self;
    std::mutex mutex;
    AdPtr interstitial, rewarded, rewarded_interstitial;
    std::atomic<bool> ri_loaded{false};
    // Next wait before retrying a failed rewarded load, seconds (2, 4, ... 64).
    std::atomic<float> video_retry{2.0f}, ri_retry{2.0f};

    AdPtr Get(const AdPtr& slot) {
      std::lock_guard lock(mutex);
      return slot;
    }
    void Set(AdPtr& slot, AdPtr ad) {
      std::lock_guard lock(mutex);
      slot = std::move(ad);
    }
    // Runs `step` on the main thread in the next frame, if the service is still there.
    void HandOff(std::function<void(AdmobAdsManager&)> step);
    void Log(std::string_view text) const;
    void GAEvent(std::string_view text) const;
  };
  class NimbusListener;

  tb::ads::AdServices& services() const;
  // This service as the fallback network's load and show listener.
  std::shared_ptr<tb::ads::FallbackLoadListener> LoadListener() const;
  std::shared_ptr<tb::ads::FallbackShowListener> ShowListener() const;
  Statics& s() const { return statics(world()); }
  AdLogChannel& channel() const { return *shared_->channel; }
  // Internet reachable through carrier data or wi-fi.
  bool IsReachable() const;
  bool AdsAllowed() const;
  void OnInitialization(const tb::ads::InitializationStatus& status);
  void RunStartupLoads();

  // Interstitial.
  static void BindIntersititialHighEcpmEvents(const std::shared_ptr<Shared>& shared,
                                              const AdPtr& ad);
  // Banners.
  void BindSmallBannerFirstMediumEcpm();
  void BindSmallBannerFirst();
  void BindSmallBannerSecondMediumEcpm();
  void BindSmallBannerSecondEcpm();
  void BindMediumBannerEvents_M_Ecpm();
  void BindMediumBannerEvents_L_Ecpm();
  struct SmallBanner;  // what one small banner uses (admob_banners.cpp)
  SmallBanner Small(int which);
  void LoadSmallBanner(int which);
  void BindSmallMedium(int which);
  void BindSmallLow(int which);
  void ShowSmallBanner(int which);
  void HideSmallBanner(int which);
  void BindMediumCommon(const BannerPtr& view);
  // Rewarded.
  static void BindRewardedEvents_H_Ecpm(const std::shared_ptr<Shared>& shared, const AdPtr& ad);
  static void RegisterEventHandlers(const std::shared_ptr<Shared>& shared, const AdPtr& ad);
  void PayReward();
  void RetryRewardedVideo();
  void RetryRewardedInterstitial();

  std::shared_ptr<Shared> shared_;
  std::shared_ptr<NimbusListener> nimbus_;
};

}  // namespace toybox
