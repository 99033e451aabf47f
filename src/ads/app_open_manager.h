// Keeps one app-open ad of the primary network loaded and shows it on request. A loaded ad is
// usable for 4 hours; a fresh one is loaded at start and after every ad that closes or fails
// to show. Shares nothing with the ad service and sends no analytics events.
//
// Single live instance: the first copy keeps itself in `instance` and survives scene
// changes; a later copy destroys its own object. Results and ad events are handled on the
// main thread (handed over by the main-thread executor when they arrive elsewhere).
#pragma once

#include <memory>
#include <string>

#include "engine/component.h"
#include "engine/world.h"
#include "services/ads/primary_ad_network.h"

namespace tb {
class ComponentRegistry;
}

namespace toybox {

class appOpenManager : public tb::Component {
 public:
  static constexpr const char* kTypeName = "appOpenManager";
  static void Register(tb::ComponentRegistry& r);

  struct Statics {
    tb::Ref<appOpenManager> instance;  // the live instance; reads null once destroyed
  };
  static appOpenManager* instance(tb::World& world) {
    return world.Statics<Statics>().instance.get();
  }

  // How long a loaded ad stays usable, hours.
  static constexpr double kUsableHours = 4.0;

  // --- Editor-set fields ---
  bool TestAds = false;        // use the network's published test unit instead
  std::string Admob_App_Open;  // the app-open ad unit identifier

  bool IsAdAvailable() const;
  void LoadAd();
  void ShowAdIfAvailable();
  void showAppOpen() { ShowAdIfAvailable(); }

  bool isShowingAd() const { return isShowingAd_; }
  bool has_ad() const { return ad_ != nullptr; }

 protected:
  void Start() override;

 private:
  void RegisterEventHandlers(const std::shared_ptr<tb::ads::FullScreenAd>& ad);
  double NowUtc() const;

  std::shared_ptr<tb::ads::FullScreenAd> ad_;
  bool isShowingAd_ = false;
  double loadTime_ = 0;  // seconds since 1970, UTC, when ad_ finished loading
};

}  // namespace toybox
