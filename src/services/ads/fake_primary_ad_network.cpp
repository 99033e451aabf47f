/*
 * Stands in for the primary network with no timing of its own: requests are only recorded, in the
 * order made, and nothing answers until the test asks for it. The deliver helpers run the game's
 * handler slots at once, on the caller's thread, and skip empty ones. The completion helpers pick
 * a recorded request by its index and call the callback kept with it. Requests stay recorded after
 * an answer, so indexes hold for the whole test.
 */
#include "services/ads/fake_primary_ad_network.h"

#include <cassert>
#include <utility>

#include "services/ads/call_if_set.h"

namespace tb::ads {

void FakeBannerView::DeliverLoaded(std::string description) {
  // Set before the event, so a handler that asks for GetResponseInfo already sees the new ad.
  // DeliverFailed leaves it alone: an earlier response survives a failed reload.
  response = ResponseInfo{std::move(description)};
  CallIfSet(events.OnBannerAdLoaded);
}
void FakeBannerView::DeliverFailed(std::string message) {
  CallIfSet(events.OnBannerAdLoadFailed, AdError{std::move(message)});
}
void FakeBannerView::DeliverOpened() {
  CallIfSet(events.OnAdFullScreenContentOpened);
}
void FakeBannerView::DeliverClosed() {
  CallIfSet(events.OnAdFullScreenContentClosed);
}
void FakeBannerView::DeliverPaid(std::int64_t value, std::string currency) {
  CallIfSet(events.OnAdPaid, AdValue{value, std::move(currency)});
}
void FakeBannerView::DeliverImpression() {
  CallIfSet(events.OnAdImpressionRecorded);
}
void FakeBannerView::DeliverClicked() {
  CallIfSet(events.OnAdClicked);
}

void FakeFullScreenAd::DeliverOpened() {
  CallIfSet(events.OnAdFullScreenContentOpened);
}
void FakeFullScreenAd::DeliverImpression() {
  CallIfSet(events.OnAdImpressionRecorded);
}
void FakeFullScreenAd::DeliverClosed() {
  CallIfSet(events.OnAdFullScreenContentClosed);
}
void FakeFullScreenAd::DeliverFailedToOpen(std::string message) {
  CallIfSet(events.OnAdFullScreenContentFailed, AdError{std::move(message)});
}
void FakeFullScreenAd::DeliverPaid(std::int64_t value, std::string currency) {
  CallIfSet(events.OnAdPaid, AdValue{value, std::move(currency)});
}
void FakeFullScreenAd::DeliverClicked() {
  CallIfSet(events.OnAdClicked);
}
void FakeFullScreenAd::GrantReward(double amount, std::string type) {
  // `earned` comes from the last Show; before a show, or when the game passed none, the grant does
  // nothing.
  CallIfSet(earned, Reward{amount, std::move(type)});
}

void FakePrimaryAdNetwork::Initialize(InitCallback done) {
  inits.push_back(std::move(done));
}

std::shared_ptr<BannerView> FakePrimaryAdNetwork::CreateBannerView(const std::string& unit,
                                                                   AdSize size,
                                                                   BannerPosition position) {
  banners.push_back(std::make_shared<FakeBannerView>(unit, size, position));
  return banners.back();
}

void FakePrimaryAdNetwork::Load(AdFormat format, const std::string& unit, const AdRequest&,
                                LoadCallback done) {
  // The tags are copied in, so a later SetRequestTags doesn't change what this request is seen to
  // have carried.
  loads.push_back({format, unit, std::move(done), tags});
}

void FakePrimaryAdNetwork::CompleteInitialization(
    std::vector<std::pair<std::string, bool>> adapters, std::size_t i) {
  assert(i < inits.size() && "no such initialization request");
  InitializationStatus status;
  for (auto& [name, ready] : adapters) {
    status.adapters.push_back(
        {name, {ready ? AdapterState::Ready : AdapterState::NotReady, ready ? "Ready" : ""}});
  }
  // Called directly, not through CallIfSet: the game must have passed a callback.
  inits[i](status);
}

std::shared_ptr<FakeFullScreenAd> FakePrimaryAdNetwork::CompleteLoad(std::size_t i) {
  assert(i < loads.size() && "no such load request");
  auto ad = std::make_shared<FakeFullScreenAd>(loads[i].format, loads[i].unit);
  loads[i].done(ad, std::nullopt);
  // The test gets the very ad the game was given, so it can deliver that ad's events afterwards.
  return ad;
}

void FakePrimaryAdNetwork::FailLoad(std::size_t i, std::string message) {
  assert(i < loads.size() && "no such load request");
  loads[i].done(nullptr, AdError{std::move(message)});
}

void FakePrimaryAdNetwork::CompleteLoadWithNothing(std::size_t i) {
  assert(i < loads.size() && "no such load request");
  loads[i].done(nullptr, std::nullopt);
}

std::vector<std::size_t> FakePrimaryAdNetwork::LoadsOf(AdFormat format) const {
  // Indexes into `loads`, ready for CompleteLoad or FailLoad: interstitial, rewarded, interstitial
  // gives {0, 2} for interstitial.
  std::vector<std::size_t> out;
  for (std::size_t i = 0; i < loads.size(); ++i)
    if (loads[i].format == format) out.push_back(i);
  return out;
}

std::vector<std::string> FakePrimaryAdNetwork::BannerUnits() const {
  std::vector<std::string> out;
  // In order of creation, repeated units included; views the game has let go still count, since
  // `banners` owns them too.
  for (auto& b : banners) out.push_back(b->unit);
  return out;
}

}  // namespace tb::ads
