// Content glue of ours for the scenes that carry the two small banners: on arrival (once,
// before its first frame) it runs `onArrival`, where the scene binds showAD's banner
// command, unless the saved "removeads" is 1 (the player removed the small banners, for
// good: the cross-promotion tiles read it so too); on leaving (its object goes with the scene) it
// hides both small banners through the ad service's hide operations, so the next scene starts
// without them. Without a live ad service the leaving step does nothing.
#pragma once

#include <vector>

#include "engine/component.h"
#include "engine/field_codec.h"

namespace tb {
class ComponentRegistry;
}

namespace toybox {

class SceneBanners : public tb::Component {
 public:
  static constexpr const char* kTypeName = "SceneBanners";
  static void Register(tb::ComponentRegistry& r);

  std::vector<tb::CommandBinding> onArrival;  // run once the scene is up

 protected:
  void Start() override;
  void Destroyed() override;
};

}  // namespace toybox
