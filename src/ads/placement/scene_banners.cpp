/*
 * Brings up a scene's small banners at start and hides them when its object is destroyed.
 */
#include "ads/placement/scene_banners.h"

#include "ads/handler.h"
#include "app/scene_flow.h"
#include "engine/registry.h"
#include "engine/world.h"
#include "services/audience/audience.h"

namespace toybox {

void SceneBanners::Register(tb::ComponentRegistry& r) {
  r.Add<SceneBanners>(kTypeName).Field("onArrival", &SceneBanners::onArrival);
}

void SceneBanners::Start() {
  // "Remove ads" keeps its promise in every later scene, as the cross-promotion tiles do.
  if (world().prefs().GetInt(kRemoveAdsFlagKey, 0) == 1) return;
  // Here only the first small banner is shown, and the commands bound in onArrival do not run.
  if (tb::audience::Families(world())) {
    if (Handler* ads = Handler::Find(world())) ads->Show_SmallBanner1();
    return;
  }
  for (const tb::CommandBinding& b : onArrival) tb::Invoke(world(), b);
}

// Hides both without tracking which were shown, since that depends on the branch Start took.
void SceneBanners::Destroyed() {
  if (Handler* ads = Handler::Find(world())) {
    ads->Hide_SmallBanner1Event();
    ads->Hide_SmallBanner2Event();
  }
}

}  // namespace toybox
