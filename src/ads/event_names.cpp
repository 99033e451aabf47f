#include "ads/event_names.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "ads/admob_events.h"

namespace toybox {
namespace {

// Sent whole by the ad layer.
constexpr std::array<std::string_view, 8> kFixed = {
    "nimbus_advertisement_initialized_done",
    "Load_Nimbus_Int",
    "nimbus_interstitial_loaded",
    "Unexpected error: Interstitial load event fired with null ad and null error.",
    "Interstitial ad recorded an impression.",
    "Interstitial ad was clicked.",
    "Interstitial ad full screen content opened.",
    "Interstitial ad full screen content closed.",
};

// Followed by the network's own text (an error, a response, a paid value and currency).
constexpr std::array<std::string_view, 4> kPrefixes = {
    "Interstitial ad failed to load an ad with error : ",
    "Interstitial ad loaded with response : ",
    "Interstitial ad paid ",
    "Interstitial ad failed to open full screen content with error : ",
};

bool Digits(std::string_view s) {
  return !s.empty() && s.size() <= 11 &&
         std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// "LevelStarted_" MODE "_Level_" NUMBER and its two siblings; the mode is free text, the
// number a decimal (a leading '-' for the odd negative level).
bool LevelProgress(std::string_view name) {
  for (std::string_view head : {"LevelStarted_", "LevelFail_", "LevelComplete_"}) {
    if (!name.starts_with(head)) continue;
    const std::string_view rest = name.substr(head.size());
    const auto at = rest.rfind("_Level_");
    if (at == std::string_view::npos) return false;
    std::string_view number = rest.substr(at + 7);
    if (number.starts_with('-')) number.remove_prefix(1);
    return Digits(number);
  }
  return false;
}

}  // namespace

bool IsKnownEventName(std::string_view name) {
  if (name.empty() || name.size() > kMaxEventNameBytes) return false;
  for (std::int32_t v = 0; v < kAdmobEventCount; ++v) {
    if (auto known = AnalyticsName(static_cast<AdmobEvents>(v)); known && *known == name) {
      return true;
    }
  }
  if (std::find(kFixed.begin(), kFixed.end(), name) != kFixed.end()) return true;
  for (std::string_view prefix : kPrefixes) {
    if (name.starts_with(prefix)) return true;
  }
  return LevelProgress(name);
}

}  // namespace toybox
