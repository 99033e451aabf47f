/*
 * Polls a relay object each frame and turns its activation into a handed-over reward, which a
 * saved key can make permanent for later starts.
 */
#include "ads/placement/reward_relay.h"

#include "engine/registry.h"

namespace toybox {

void RewardRelay::Register(tb::ComponentRegistry& r) {
  r.Add<RewardRelay>(kTypeName)
      .Field("paid", &RewardRelay::paid)
      .Field("reward", &RewardRelay::reward)
      .Field("keepKey", &RewardRelay::keepKey)
      .Field("offer", &RewardRelay::offer);
}

void RewardRelay::Start() {
  // The empty-key test comes first, so a relay that keeps nothing never reads the preferences.
  if (keepKey.empty() || world().prefs().GetInt(keepKey, 0) != 1) return;
  if (tb::GameObject* r = reward.get()) r->SetActive(true);
  if (tb::GameObject* o = offer.get()) o->SetActive(false);
}

void RewardRelay::Update() {
  tb::GameObject* p = paid.get();
  if (!p || !p->active_self()) return;
  // Ready for the next reward (the offer may be taken again where nothing is kept).
  p->SetActive(false);
  // With paid already switched off, one activation gives one reward.
  Give();
}

void RewardRelay::Give() {
  if (!keepKey.empty()) world().prefs().SetInt(keepKey, 1);
  if (tb::GameObject* r = reward.get()) r->SetActive(true);
  if (!keepKey.empty())
    if (tb::GameObject* o = offer.get()) o->SetActive(false);
}

}  // namespace toybox
