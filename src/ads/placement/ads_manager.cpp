/*
 * Runs the ad overlay: Start settles which copy is live, and showInterstitial_Pause switches the
 * objects on and starts a timed sequence that ends in HideOverlay.
 */
#include "ads/placement/ads_manager.h"

#include "engine/registry.h"

namespace toybox {

adsManager* adsManager::instance(tb::World& world) {
  // Null too when the slot holds an overlay of another type.
  return dynamic_cast<adsManager*>(AdOverlay::instance(world));
}

void adsManager::Start() {
  auto& slot = world().Statics<AdOverlay::Statics>().instance;
  // A destroyed instance reads null, so a later copy can take the slot over.
  if (!slot) {
    slot = tb::Ref<tb::Component>(this);
  } else if (slot.get() != this) {
    // Returns before KeepAcrossScenes, so only the slot's holder is kept.
    world().Destroy(object());
    return;
  }
  world().KeepAcrossScenes(object());
}

void adsManager::showInterstitial_Pause(bool pausePanel) {
  if (pausePanel) world().SetTimeScale(0.0f);
  if (tb::GameObject* c = canvasObject.get()) c->SetActive(true);
  if (tb::GameObject* a = adsObject.get()) a->SetActive(true);
  StartSequence(pausePanel ? callingPauseAd() : callingSimpleAd());
}

tb::Sequence adsManager::callingPauseAd() {
  // Measured in real time because game time stands still at scale 0: opened at 12.0, it closes on
  // the first frame at or after 15.0.
  const double deadline = world().clock().real_time + kOverlaySeconds;
  while (world().clock().real_time < deadline) co_await tb::next_frame();
  world().SetTimeScale(1.0f);
  HideOverlay();
}

tb::Sequence adsManager::callingSimpleAd() {
  co_await tb::seconds(kOverlaySeconds);
  HideOverlay();
}

void adsManager::HideOverlay() {
  if (tb::GameObject* c = canvasObject.get()) c->SetActive(false);
  if (tb::GameObject* a = adsObject.get()) a->SetActive(false);
}

void adsManager::Register(tb::ComponentRegistry& r) {
  r.Add<adsManager>(kTypeName)
      .Field("canvasObject", &adsManager::canvasObject)
      .Field("adsObject", &adsManager::adsObject)
      .Command("showInterstitial_Pause", &adsManager::showInterstitial_Pause);
}

}  // namespace toybox
