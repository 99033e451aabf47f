/*
 * Drives an app-open ad through a loop: Start requests it, the load callback stores it with its
 * arrival time, a show request binds the handlers and displays it, and a close or a failure to
 * show drops it and requests the next. Network callbacks capture a reference that reads null once
 * the component is destroyed, and they touch members only inside steps passed to OnMainThread.
 * Arrival time and age both come from NowUtc, so they are measured on one clock.
 */
#include "ads/app_open_manager.h"

#include <chrono>
#include <utility>

#include "ads/ad_log_channel.h"
#include "engine/object.h"
#include "engine/registry.h"
#include "services/ads/ad_services.h"

namespace toybox {

void appOpenManager::Register(tb::ComponentRegistry& r) {
  r.Add<appOpenManager>(kTypeName)
      .Field("TestAds", &appOpenManager::TestAds)
      .Field("Admob_App_Open", &appOpenManager::Admob_App_Open)
      .Command("LoadAd", &appOpenManager::LoadAd)
      .Command("ShowAdIfAvailable", &appOpenManager::ShowAdIfAvailable)
      .Command("showAppOpen", &appOpenManager::showAppOpen);
}

// Gives fractional seconds, from the utc_now service when one is set and otherwise from the system
// clock.
double appOpenManager::NowUtc() const {
  const auto& services = tb::ads::Services(world());
  if (services.utc_now) return services.utc_now();
  using namespace std::chrono;
  return duration<double>(system_clock::now().time_since_epoch()).count();
}

void appOpenManager::Start() {
  auto& slot = world().Statics<Statics>().instance;
  if (!slot) {
    slot = tb::Ref<appOpenManager>(this);
  } else {
    // A later copy has to stop here; going on would keep the object across scenes and send a
    // second request.
    world().Destroy(object());
    return;
  }
  world().KeepAcrossScenes(object());
  tb::ads::PrimaryAdNetwork* primary = tb::ads::Services(world()).primary;
  if (TestAds && primary) Admob_App_Open = primary->TestUnitId(tb::ads::AdFormat::AppOpen);
  LoadAd();
}

// The limit itself is excluded: an ad that arrived 14340 seconds ago is about 3.98 hours old and
// usable, while at 14400 seconds it is exactly 4.0 and is not.
bool appOpenManager::IsAdAvailable() const {
  return ad_ && (NowUtc() - loadTime_) / 3600.0 < kUsableHours;
}

void appOpenManager::LoadAd() {
  world().log().Info("load");
  tb::ads::PrimaryAdNetwork* primary = tb::ads::Services(world()).primary;
  if (!primary) return;
  tb::Ref<appOpenManager> self(this);
  std::shared_ptr<AdLogChannel> channel = AdLogChannel::For(world());
  primary->Load(tb::ads::AdFormat::AppOpen, Admob_App_Open, tb::ads::AdRequest{},
                [self, channel](std::shared_ptr<tb::ads::FullScreenAd> ad,
                                std::optional<tb::ads::AdError> error) {
                  if (error || !ad) return;  // nothing changes, nothing is logged
                  channel->OnMainThread([self, ad] {
                    appOpenManager* m = self.get();
                    if (!m) return;
                    // The ad and its time are set in the same main-thread step, so a main-thread
                    // IsAdAvailable call cannot pair a new ad with an old time.
                    m->ad_ = ad;
                    m->world().log().Info("App open ad loaded");
                    m->loadTime_ = m->NowUtc();
                  });
                });
}

void appOpenManager::ShowAdIfAvailable() {
  world().log().Info("show");
  if (!IsAdAvailable() || isShowingAd_) return;
  // Bound before Show, so the handlers are in place for the first event of the display.
  RegisterEventHandlers(ad_);
  ad_->Show();
}

void appOpenManager::RegisterEventHandlers(const std::shared_ptr<tb::ads::FullScreenAd>& ad) {
  tb::Ref<appOpenManager> self(this);
  std::shared_ptr<AdLogChannel> channel = AdLogChannel::For(world());
  auto on_main = [self, channel](std::function<void(appOpenManager&)> step) {
    channel->OnMainThread([self, step = std::move(step)] {
      if (appOpenManager* m = self.get()) step(*m);
    });
  };
  auto& ev = ad->events;
  ev.OnAdPaid = nullptr;
  ev.OnAdClicked = nullptr;
  ev.OnAdFullScreenContentOpened = nullptr;
  ev.OnAdImpressionRecorded = [on_main] {
    on_main([](appOpenManager& m) {
      m.world().log().Info("Displayed app open ad");
      m.isShowingAd_ = true;
      m.world().log().Info("Recorded ad impression");
    });
  };
  ev.OnAdFullScreenContentClosed = [on_main] {
    on_main([](appOpenManager& m) {
      m.world().log().Info("Closed app open ad");
      // Dropped before LoadAd, so has_ad and IsAdAvailable give false until a new ad arrives.
      m.ad_ = nullptr;
      m.isShowingAd_ = false;
      m.LoadAd();
    });
  };
  ev.OnAdFullScreenContentFailed = [on_main](const tb::ads::AdError&) {
    on_main([](appOpenManager& m) {
      m.ad_ = nullptr;
      m.LoadAd();
    });
  };
}

}  // namespace toybox
