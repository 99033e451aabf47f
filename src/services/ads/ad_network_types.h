// Values the ad networks hand to the game and take from it: errors, responses, paid values,
// rewards, adapter states, sizes, positions and reachability.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tb::ads {

// An error of the primary network: a load that failed, a show that could not open.
struct AdError {
  std::string message;
  const std::string& GetMessage() const { return message; }
  std::string ToString() const { return message; }
};

// What the network says about the ad it served.
struct ResponseInfo {
  std::string description;
  std::string ToString() const { return description; }
};

// Revenue reported for one ad: micros of the currency.
struct AdValue {
  std::int64_t Value = 0;
  std::string CurrencyCode;
};

// What a rewarded ad grants, as the network words it.
struct Reward {
  double Amount = 0.0;
  std::string Type;
};

// Every primary-network load uses a fresh, empty request: nothing is targeted.
struct AdRequest {};

// What every request of a network says about who is playing, set once for the network (as
// the networks' own request configuration is) before its first request: the players are
// children (the request must be served as child-directed) and under the age of consent
// (nothing personalised, no consent asked). Both false for a general audience.
struct RequestTags {
  bool child_directed = false;
  bool under_age_of_consent = false;
  friend bool operator==(const RequestTags&, const RequestTags&) = default;
};

enum class AdapterState { NotReady, Ready };

struct AdapterStatus {
  AdapterState InitializationState = AdapterState::NotReady;
  std::string Description;
};

// The primary network's answer to initialization: adapter class name -> status, in the
// order the network lists them.
struct InitializationStatus {
  std::vector<std::pair<std::string, AdapterStatus>> adapters;
  const std::vector<std::pair<std::string, AdapterStatus>>& getAdapterStatusMap() const {
    return adapters;
  }
};

// Banner size in density-independent pixels.
struct AdSize {
  int width = 0;
  int height = 0;
  static constexpr AdSize Banner() { return {320, 50}; }
  static constexpr AdSize MediumRectangle() { return {300, 250}; }
  friend bool operator==(const AdSize&, const AdSize&) = default;
};

// The primary network's seven banner positions, by their network numbers.
enum class BannerPosition : std::int32_t {
  Top = 0,
  Bottom = 1,
  TopLeft = 2,
  TopRight = 3,
  BottomLeft = 4,
  BottomRight = 5,
  Center = 6,
};
const char* ToString(BannerPosition position);

// How the device reaches the internet.
enum class Reachability { NotReachable, ViaCarrierDataNetwork, ViaLocalAreaNetwork };

// The full-screen formats of the primary network.
enum class AdFormat { Interstitial, Rewarded, RewardedInterstitial, AppOpen };
const char* ToString(AdFormat format);

}  // namespace tb::ads
