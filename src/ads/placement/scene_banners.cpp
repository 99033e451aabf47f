/*
 * Runs the scene's bound commands in list order at start and hides the small banners on
 * destruction, looking the ad service up only then.
 */
#include "ads/placement/scene_banners.h"

#include "ads/handler.h"
#include "engine/registry.h"
#include "engine/world.h"

namespace toybox {

void SceneBanners::Register(tb::ComponentRegistry& r) {
  r.Add<SceneBanners>(kTypeName).Field("onArrival", &SceneBanners::onArrival);
}

void SceneBanners::Start() {
  for (const tb::CommandBinding& b : onArrival) tb::Invoke(world(), b);
}

void SceneBanners::Destroyed() {
  if (Handler* ads = Handler::Find(world())) {
    ads->Hide_SmallBanner1Event();
    ads->Hide_SmallBanner2Event();
  }
}

}  // namespace toybox
