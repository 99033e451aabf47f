/*
 * Forwards button commands to the ad service, looked up anew on each press. Only the rewarded path
 * comes back: showReward hands over a callback that leads to rewardDone, which switches the reward
 * object on.
 */
#include "ads/placement/show_ad.h"

#include "ads/handler.h"
#include "engine/registry.h"

namespace toybox {

void showAD::showBanner() {
  if (Handler* ads = Handler::Find(world())) {
    ads->Show_SmallBanner1();
    ads->Show_SmallBanner2();
  }
}

void showAD::loadInter() {
  if (Handler* ads = Handler::Find(world())) ads->LoadInterstitialAd();
}

void showAD::showInt() {
  if (Handler* ads = Handler::Find(world())) ads->ShowInterstitialAd();
}

void showAD::showReward() {
  Handler* ads = Handler::Find(world());
  if (!ads) return;
  // The reward may come after this component is gone (a scene change during the ad).
  tb::Ref<showAD> self(this);
  // The service picks the format from its own alternation, so successive presses can try different
  // ones.
  ads->ShowRewardedAdsBoth([self] {
    // Reads null once this component is destroyed; the callback then does nothing.
    if (showAD* s = self.get()) s->rewardDone();
  });
}

void showAD::bigBanner() {
  if (Handler* ads = Handler::Find(world())) ads->ShowMediumBanner(AdPosition::Center);
}

void showAD::rewardDone() {
  // Also reachable as a command, which activates the object without an ad.
  if (tb::GameObject* r = reward.get()) r->SetActive(true);
}

void showAD::Register(tb::ComponentRegistry& r) {
  r.Add<showAD>(kTypeName)
      .Field("reward", &showAD::reward)
      .Command("showBanner", &showAD::showBanner)
      .Command("loadInter", &showAD::loadInter)
      .Command("showInt", &showAD::showInt)
      .Command("showReward", &showAD::showReward)
      .Command("bigBanner", &showAD::bigBanner)
      .Command("rewardDone", &showAD::rewardDone);
}

}  // namespace toybox
