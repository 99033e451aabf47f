/*
 * Turns the ad layer's enum values into fixed text, with the overload picked by the argument's
 * type. No switch has a default, so a compiler that checks switches over enums can point out an
 * enumerator left out, and a value outside the listed cases reaches the return after the switch.
 * The results are string literals, valid for the whole run and never to be freed.
 */
#include "services/ads/ad_network_types.h"

#include "services/ads/consent_service.h"
#include "services/ads/fallback_ad_network.h"

namespace tb::ads {

const char* ToString(BannerPosition position) {
  switch (position) {
    case BannerPosition::Top:
      return "top";
    case BannerPosition::Bottom:
      return "bottom";
    case BannerPosition::TopLeft:
      return "top-left";
    case BannerPosition::TopRight:
      return "top-right";
    case BannerPosition::BottomLeft:
      return "bottom-left";
    case BannerPosition::BottomRight:
      return "bottom-right";
    case BannerPosition::Center:
      return "center";
  }
  return "unknown";
}

// FakePrimaryAdNetwork::TestUnitId appends this text to its prefix, so AppOpen gives
// "fake-test-app_open" and a changed word here changes that id.
const char* ToString(AdFormat format) {
  switch (format) {
    case AdFormat::Interstitial:
      return "interstitial";
    case AdFormat::Rewarded:
      return "rewarded";
    case AdFormat::RewardedInterstitial:
      return "rewarded_interstitial";
    case AdFormat::AppOpen:
      return "app_open";
  }
  return "unknown";
}

const char* ToString(FallbackError error) {
  switch (error) {
    case FallbackError::NotInitialized:
      return "NOT_INITIALIZED";
    case FallbackError::NoFill:
      return "NO_FILL";
    case FallbackError::NotReady:
      return "NOT_READY";
    case FallbackError::VideoPlayerError:
      return "VIDEO_PLAYER_ERROR";
    case FallbackError::InternalError:
      return "INTERNAL_ERROR";
  }
  return "UNKNOWN";
}

const char* ToString(ShowCompletionState state) {
  switch (state) {
    case ShowCompletionState::Completed:
      return "COMPLETED";
    case ShowCompletionState::Skipped:
      return "SKIPPED";
    case ShowCompletionState::Unknown:
      return "UNKNOWN";
  }
  // A value outside the enum reads the same as the Unknown enumerator, so the text alone cannot
  // tell them apart.
  return "UNKNOWN";
}

const char* ToString(ConsentStatus status) {
  switch (status) {
    case ConsentStatus::Unknown:
      return "Unknown";
    case ConsentStatus::NotRequired:
      return "NotRequired";
    case ConsentStatus::Required:
      return "Required";
    case ConsentStatus::Obtained:
      return "Obtained";
  }
  return "Unknown";
}

}  // namespace tb::ads
