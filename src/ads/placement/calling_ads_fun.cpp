/*
 * Loads an interstitial when its object is switched on and asks to show it when switched off, so
 * loading has the time between.
 */
#include "ads/placement/calling_ads_fun.h"

#include "ads/handler.h"
#include "engine/registry.h"

namespace toybox {

void callingAdsFun::Enabled() {
  if (Handler* ads = Handler::Find(world())) ads->LoadInterstitialAd();
}

void callingAdsFun::Disabled() {
  if (Handler* ads = Handler::Find(world())) ads->ShowInterstitialAd();
}

void callingAdsFun::Register(tb::ComponentRegistry& r) {
  r.Add<callingAdsFun>(kTypeName);
}

}  // namespace toybox
