/*
 * Opens the ad overlay without the pause panel on each activation, leaving the time scale as it
 * is.
 */
#include "ads/placement/enable_ad.h"

#include "ads/placement/ad_overlay.h"
#include "engine/registry.h"

namespace toybox {

void enableAd::Enabled() {
  if (AdOverlay* overlay = AdOverlay::instance(world())) overlay->showInterstitial_Pause(false);
}

void enableAd::Register(tb::ComponentRegistry& r) {
  r.Add<enableAd>(kTypeName);
}

}  // namespace toybox
