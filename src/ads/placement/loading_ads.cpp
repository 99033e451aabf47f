#include "ads/placement/loading_ads.h"

#include "engine/registry.h"

namespace toybox {

void LoadingAds::Register(tb::ComponentRegistry& r) {
  r.Add<LoadingAds>(kTypeName).Field("IsTimeScaled", &LoadingAds::IsTimeScaled);
}

}  // namespace toybox
