/*
 * Opens the simple overlay at start and carries out the remove-ads command.
 */
#include "ads/placement/remove_ad.h"

#include "ads/handler.h"
#include "ads/placement/ad_overlay.h"
#include "app/scene_flow.h"
#include "engine/registry.h"

namespace toybox {

void removeAd::Start() {
  if (AdOverlay* overlay = AdOverlay::instance(world())) overlay->showInterstitial_Pause(false);
}

void removeAd::removeAllAd() {
  if (Handler* ads = Handler::Find(world())) {
    ads->Hide_SmallBanner1Event();
    ads->Hide_SmallBanner2Event();
  }
  // Saved outside the service check, so the choice is kept even when no ad service is alive to
  // hide banners.
  world().prefs().SetInt(kRemoveAdsFlagKey, 1);
}

void removeAd::Register(tb::ComponentRegistry& r) {
  r.Add<removeAd>(kTypeName).Command("removeAllAd", &removeAd::removeAllAd);
}

}  // namespace toybox
