// The primary network for tests: records every request and lets the test deliver each
// result, when it likes and from whichever thread it likes (the deliver helpers simply call
// the handlers the game set, on the calling thread).
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "services/ads/primary_ad_network.h"

namespace tb::ads {

class FakeBannerView final : public BannerView {
 public:
  FakeBannerView(std::string unit, AdSize size, BannerPosition position)
      : unit(std::move(unit)), size(size), position(position) {}

  std::string unit;
  AdSize size;
  BannerPosition position;
  bool visible = true;  // a new view shows until hidden
  int loads = 0;
  int shows = 0;
  int hides = 0;
  std::optional<ResponseInfo> response;

  void LoadAd(const AdRequest&) override { ++loads; }
  void Show() override {
    ++shows;
    visible = true;
  }
  void Hide() override {
    ++hides;
    visible = false;
  }
  void SetPosition(BannerPosition p) override { position = p; }
  std::optional<ResponseInfo> GetResponseInfo() const override { return response; }

  // Deliver what the network would report (skipped when the game set no handler).
  void DeliverLoaded(std::string description = "fake banner response");
  void DeliverFailed(std::string message = "No fill.");
  void DeliverOpened();
  void DeliverClosed();
  void DeliverPaid(std::int64_t value, std::string currency);
  void DeliverImpression();
  void DeliverClicked();
};

class FakeFullScreenAd final : public FullScreenAd {
 public:
  FakeFullScreenAd(AdFormat format, std::string unit) : unit(std::move(unit)), format_(format) {}

  std::string unit;
  bool can_show = true;
  int shows = 0;
  bool destroyed = false;
  std::optional<ResponseInfo> response = ResponseInfo{"fake response"};
  std::function<void(const Reward&)> earned;  // kept from the last Show

  AdFormat format() const override { return format_; }
  bool CanShowAd() const override { return can_show && !destroyed; }
  void Show(std::function<void(const Reward&)> on_earned) override {
    ++shows;
    can_show = false;
    earned = std::move(on_earned);
  }
  void Destroy() override { destroyed = true; }
  std::optional<ResponseInfo> GetResponseInfo() const override { return response; }

  void DeliverOpened();
  void DeliverImpression();
  void DeliverClosed();
  void DeliverFailedToOpen(std::string message = "The ad could not be shown.");
  void DeliverPaid(std::int64_t value, std::string currency);
  void DeliverClicked();
  void GrantReward(double amount = 10, std::string type = "coins");

 private:
  AdFormat format_;
};

class FakePrimaryAdNetwork final : public PrimaryAdNetwork {
 public:
  struct LoadRequest {
    AdFormat format;
    std::string unit;
    LoadCallback done;
    RequestTags tags;  // as set when the request was made
  };

  void Initialize(InitCallback done) override;
  void SetRequestTags(const RequestTags& t) override { tags = t; }
  std::shared_ptr<BannerView> CreateBannerView(const std::string& unit, AdSize size,
                                               BannerPosition position) override;
  void Load(AdFormat format, const std::string& unit, const AdRequest& request,
            LoadCallback done) override;
  Reachability GetReachability() const override { return reachability; }
  std::string TestUnitId(AdFormat format) const override {
    return std::string("fake-test-") + ToString(format);
  }

  Reachability reachability = Reachability::ViaLocalAreaNetwork;
  RequestTags tags;  // the last set

  // What the game asked, in order.
  std::vector<InitCallback> inits;
  std::vector<std::shared_ptr<FakeBannerView>> banners;
  std::vector<LoadRequest> loads;

  // Completes initialization `i` with adapters (name, ready).
  void CompleteInitialization(std::vector<std::pair<std::string, bool>> adapters,
                              std::size_t i = 0);
  // Completes load `i` with a new ad (answered), an error, or neither.
  std::shared_ptr<FakeFullScreenAd> CompleteLoad(std::size_t i);
  void FailLoad(std::size_t i, std::string message = "No fill.");
  void CompleteLoadWithNothing(std::size_t i);

  // Requests of one format, and the units of the banners created, for assertions.
  std::vector<std::size_t> LoadsOf(AdFormat format) const;
  std::vector<std::string> BannerUnits() const;
};

}  // namespace tb::ads
