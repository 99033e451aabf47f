// The primary ad network: initialization with its mediation adapters, banner views, and the
// full-screen formats (interstitial, rewarded, rewarded interstitial, app-open).
//
// Threads. The network may call back from any thread: initialization, load completions and
// every ad event. Whoever handles them touches only thread-safe things there and hands state
// changes to the main-thread executor (main_thread_executor.h). Handlers are plain function
// slots, set on the main thread before the ad is shown (or before the banner loads); an
// empty slot means the event is not listened to.
//
// Implementations: FakePrimaryAdNetwork (tests decide every outcome), SandboxPrimaryAdNetwork
// (the game's own stand-in, simulated from settings).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "services/ads/ad_network_types.h"

namespace tb::ads {

// Events of a banner view.
struct BannerEvents {
  std::function<void()> OnBannerAdLoaded;
  std::function<void(const AdError&)> OnBannerAdLoadFailed;
  std::function<void(const AdValue&)> OnAdPaid;
  std::function<void()> OnAdImpressionRecorded;
  std::function<void()> OnAdClicked;
  std::function<void()> OnAdFullScreenContentOpened;
  std::function<void()> OnAdFullScreenContentClosed;
};

// One banner slot on screen, created hidden or shown at a position; loads fill it.
class BannerView {
 public:
  virtual ~BannerView() = default;
  BannerEvents events;

  virtual void LoadAd(const AdRequest& request) = 0;
  virtual void Show() = 0;
  virtual void Hide() = 0;
  virtual void SetPosition(BannerPosition position) = 0;
  // The last served ad's response, or none.
  virtual std::optional<ResponseInfo> GetResponseInfo() const = 0;
};

// Events of a full-screen ad.
struct FullScreenEvents {
  std::function<void(const AdValue&)> OnAdPaid;
  std::function<void()> OnAdImpressionRecorded;
  std::function<void()> OnAdClicked;
  std::function<void()> OnAdFullScreenContentOpened;
  std::function<void()> OnAdFullScreenContentClosed;
  std::function<void(const AdError&)> OnAdFullScreenContentFailed;
};

// A loaded full-screen ad. It can be shown once; after a show (or Destroy) it no longer
// reports that it can be shown.
class FullScreenAd {
 public:
  virtual ~FullScreenAd() = default;
  FullScreenEvents events;

  virtual AdFormat format() const = 0;
  virtual bool CanShowAd() const = 0;
  // Shows the ad; for the rewarded formats `earned` is called when the network grants the
  // reward (it may be empty).
  virtual void Show(std::function<void(const Reward&)> earned = {}) = 0;
  virtual void Destroy() = 0;
  virtual std::optional<ResponseInfo> GetResponseInfo() const = 0;
};

class PrimaryAdNetwork {
 public:
  using InitCallback = std::function<void(const InitializationStatus&)>;
  // Exactly one of the two is set, normally; the network may (wrongly) send neither.
  using LoadCallback =
      std::function<void(std::shared_ptr<FullScreenAd> ad, std::optional<AdError> error)>;

  virtual ~PrimaryAdNetwork() = default;

  virtual void Initialize(InitCallback done) = 0;
  // Tags every request from now on (banner loads included).
  virtual void SetRequestTags(const RequestTags& tags) = 0;
  virtual std::shared_ptr<BannerView> CreateBannerView(const std::string& unit, AdSize size,
                                                       BannerPosition position) = 0;
  virtual void Load(AdFormat format, const std::string& unit, const AdRequest& request,
                    LoadCallback done) = 0;
  // How the device reaches the internet now.
  virtual Reachability GetReachability() const = 0;
  // The unit identifier the network publishes for testing a format (always served, never
  // billed).
  virtual std::string TestUnitId(AdFormat format) const = 0;
};

}  // namespace tb::ads
