/*
 * Starts both ad networks and brings their answers back to the manager. OnCreated has to run
 * first, because it builds the shared state, the listener and the chosen unit set that Start
 * relies on. Start then initializes the primary network, whose ready adapters trigger the start-up
 * loads, and the fallback network, which reports through the listener. Callbacks reach the manager
 * through a tb::Ref that is checked on arrival, so an answer that finds it gone is dropped.
 */
#include "ads/admob_ads_manager.h"

#include <utility>

#include "ads/logging.h"
#include "ads/preference_manager.h"
#include "engine/registry.h"
#include "engine/world.h"

namespace toybox {

using tb::ads::FallbackError;
using tb::ads::ShowCompletionState;

// The fallback network holds its listeners; this one forwards to the service while it is
// there, so a late answer after the service is gone does nothing.
class AdmobAdsManager::NimbusListener final : public tb::ads::FallbackInitializationListener,
                                              public tb::ads::FallbackLoadListener,
                                              public tb::ads::FallbackShowListener {
 public:
  explicit NimbusListener(tb::Ref<AdmobAdsManager> service) : service_(service) {}

  void OnInitializationComplete() override {
    if (auto* m = service_.get()) m->OnInitializationComplete();
  }
  void OnInitializationFailed(FallbackError error, const std::string& message) override {
    if (auto* m = service_.get()) m->OnInitializationFailed(error, message);
  }
  void OnAdLoaded(const std::string& unit) override {
    if (auto* m = service_.get()) m->OnNimbusAdsAdLoaded(unit);
  }
  void OnFailedToLoad(const std::string& unit, FallbackError error,
                      const std::string& message) override {
    if (auto* m = service_.get()) m->OnNimbusAdsFailedToLoad(unit, error, message);
  }
  void OnShowFailure(const std::string& unit, FallbackError error,
                     const std::string& message) override {
    if (auto* m = service_.get()) m->OnNimbusAdsShowFailure(unit, error, message);
  }
  void OnShowStart(const std::string& unit) override {
    if (auto* m = service_.get()) m->OnNimbusAdsShowStart(unit);
  }
  void OnShowClick(const std::string& unit) override {
    if (auto* m = service_.get()) m->OnNimbusAdsShowClick(unit);
  }
  void OnShowComplete(const std::string& unit, ShowCompletionState state) override {
    if (auto* m = service_.get()) m->OnNimbusAdsShowComplete(unit, state);
  }

 private:
  tb::Ref<AdmobAdsManager> service_;
};

// Unlike AdLogChannel::OnMainThread, this posts even when the caller is already on the main
// thread, so with an executor the step does not run inside the network's callback. The Ref is
// copied into the closure and resolved when the step runs, so a manager destroyed in between is
// skipped.
void AdmobAdsManager::Shared::HandOff(std::function<void(AdmobAdsManager&)> step) {
  auto run = [self = self, step = std::move(step)] {
    if (AdmobAdsManager* m = self.get()) step(*m);
  };
  if (executor) {
    executor->Post(std::move(run));
  } else {
    run();  // no executor: a world without a primary network, where nothing calls back
  }
}

void AdmobAdsManager::Shared::Log(std::string_view text) const {
  Logging::Log(*channel, text);
}

void AdmobAdsManager::Shared::GAEvent(std::string_view text) const {
  Admob_LogHelper::LogGAEvent(*channel, text);
}

tb::ads::AdServices& AdmobAdsManager::services() const {
  return tb::ads::Services(world());
}

// This and ShowListener hand out the same object under different interfaces, sharing ownership
// with nimbus_. Both are null until OnCreated has run.
std::shared_ptr<tb::ads::FallbackLoadListener> AdmobAdsManager::LoadListener() const {
  return nimbus_;
}
std::shared_ptr<tb::ads::FallbackShowListener> AdmobAdsManager::ShowListener() const {
  return nimbus_;
}

// The primary network is the one asked, so a world without it counts as unreachable, as does any
// answer other than the two listed.
bool AdmobAdsManager::IsReachable() const {
  tb::ads::PrimaryAdNetwork* primary = services().primary;
  if (!primary) return false;
  const auto r = primary->GetReachability();
  return r == tb::ads::Reachability::ViaCarrierDataNetwork ||
         r == tb::ads::Reachability::ViaLocalAreaNetwork;
}

bool AdmobAdsManager::AdsAllowed() const {
  return PreferenceManager::GetAdsStatus(world().prefs());
}

// ---------------------------------------------------------------- creation and start-up

AdmobAdsManager::AdmobAdsManager(const AdmobAdsManager& other)
    : Handler(other),
      banner1(other.banner1),
      banner2(other.banner2),
      AndroidAdmob_ID(other.AndroidAdmob_ID),
      IosAndroid_ID(other.IosAndroid_ID),
      TestAdmob_ID(other.TestAdmob_ID),
      ADMOB_ID(other.ADMOB_ID) {}

AdmobAdsManager::~AdmobAdsManager() {
  // Null when OnCreated never ran; the copy constructor does not carry shared_ over either.
  if (!shared_) return;
  // Each ad's handlers keep the shared state alive; the state holds the ads. Break the ring.
  shared_->Set(shared_->interstitial, nullptr);
  // Cleared through Set because a load completion on another thread may be using the slot at the
  // same time.
  shared_->Set(shared_->rewarded, nullptr);
  shared_->Set(shared_->rewarded_interstitial, nullptr);
}

void AdmobAdsManager::OnCreated() {
  shared_ = std::make_shared<Shared>();
  shared_->channel = AdLogChannel::For(world());
  shared_->executor = services().executor;
  shared_->self = tb::Ref<AdmobAdsManager>(this);
  nimbus_ = std::make_shared<NimbusListener>(tb::Ref<AdmobAdsManager>(this));

  world().system().SetKeepScreenAwake(true);
  // (Handler has already marked the object to survive scene loads; no check for a second copy.)
  Logs(world()).store(DisableDebugLogs);
  // Copied once, before Start, because InitializeAds reads the fallback id from it. Later changes
  // to either source set do not reach ADMOB_ID.
  ADMOB_ID = EnableTestModeAds ? TestAdmob_ID : AndroidAdmob_ID;
}

// The two start-ups are independent: InitAdmob returning early for lack of a primary network does
// not stop the fallback one.
void AdmobAdsManager::Start() {
  InitAdmob();
  InitializeAds();
}

void AdmobAdsManager::InitAdmob() {
  Admob_LogHelper::LogSender(channel(), AdmobEvents::Initializing);
  tb::ads::PrimaryAdNetwork* primary = services().primary;
  if (!primary) return;
  // The completion captures the shared state rather than this, since it may arrive on a network
  // thread after the manager is destroyed. The status is copied into the inner step because that
  // step may run after the callback has returned.
  std::shared_ptr<Shared> shared = shared_;
  primary->Initialize([shared](const tb::ads::InitializationStatus& status) {
    // The completion runs the start-up loads, which belong on the main thread.
    shared->channel->OnMainThread([shared, status] {
      if (AdmobAdsManager* m = shared->self.get()) m->OnInitialization(status);
    });
  });
}

// Handles each ready adapter separately, so two ready adapters log Initialized twice, and adapters
// in another state are passed over.
void AdmobAdsManager::OnInitialization(const tb::ads::InitializationStatus& status) {
  for (const auto& [name, adapter] : status.getAdapterStatusMap()) {
    if (adapter.InitializationState != tb::ads::AdapterState::Ready) continue;
    Admob_LogHelper::LogSender(channel(), AdmobEvents::Initialized);
    MediationAdapterConsent(name);
  }
}

// Matches by substring, so a longer class name containing either word counts. The loads run once
// per matching check, not once per start-up, and a name matching neither leaves the flag as it
// was.
void AdmobAdsManager::MediationAdapterConsent(const std::string& AdapterClassname) {
  if (AdapterClassname.find("ExampleClass") != std::string::npos) {
    // Set before the loads so that code they reach already sees the network as initialized.
    isAdmobInitialized = true;
    RunStartupLoads();
  }
  if (AdapterClassname.find("MobileAds") != std::string::npos) {
    isAdmobInitialized = true;
    RunStartupLoads();
  }
}

// Belongs on the main thread: the banner views are plain members without a lock, unlike the
// full-screen slots in Shared. Interstitials are not among these loads and need their own request.
void AdmobAdsManager::RunStartupLoads() {
  Load_SmallBanner1Impl();
  Load_SmallBanner2Impl();
  LoadMediumBannerImpl();
  LoadRewardedInterstitialImpl();
  LoadRewardedVideoImpl();
}

void AdmobAdsManager::InitializeAds() {
  tb::ads::FallbackAdNetwork* fallback = services().fallback;
  if (!fallback) return;
  // EnableTestModeAds also chose ADMOB_ID in OnCreated, so the id and the mode passed here agree
  // as long as the flag is unchanged since then.
  fallback->Initialize(ADMOB_ID.NimbusId, EnableTestModeAds, nimbus_);
}

void AdmobAdsManager::OnInitializationComplete() {
  Admob_LogHelper::LogGAEvent(channel(), "nimbus_advertisement_initialized_done");
}

void AdmobAdsManager::OnInitializationFailed(FallbackError error, const std::string& message) {
  // Not switchable, so this line is written even while Logs silences the others.
  channel().DebugLine(std::string("nimbus_advertisement_initialization_failed: ") +
                          tb::ads::ToString(error) + " - " + message,
                      tb::LogLevel::Info, /*switchable=*/false);
}

// ---------------------------------------------------------------- registration

void AdmobAdsManager::Register(tb::ComponentRegistry& r) {
  // ADMOB_ID is not declared as a field because OnCreated overwrites it.
  Handler::Declare(r.Add<AdmobAdsManager>(kTypeName))
      .Field("banner1", &AdmobAdsManager::banner1)
      .Field("banner2", &AdmobAdsManager::banner2)
      .Field("AndroidAdmob_ID", &AdmobAdsManager::AndroidAdmob_ID)
      .Field("IosAndroid_ID", &AdmobAdsManager::IosAndroid_ID)
      .Field("TestAdmob_ID", &AdmobAdsManager::TestAdmob_ID)
      .Command("ShowBanner", &AdmobAdsManager::ShowBanner);
}

}  // namespace toybox
