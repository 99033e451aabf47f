// The miss zone of the fruit and bulb scenes: a 2D trigger where uncut objects end their
// flight. Every third counted miss asks the ad overlay for its pause variant; the count is
// then held until a cut (or a bulb break) re-arms it at -2, so the next one comes five
// misses later. A broken bulb is removed without counting.
#pragma once

#include <cstdint>

#include "engine/component.h"
#include "engine/world.h"

namespace tb {
class ComponentRegistry;
}

namespace toybox {

class Fruit_Collision1 : public tb::Component {
 public:
  static constexpr const char* kTypeName = "Fruit_Collision1";
  static void Register(tb::ComponentRegistry& r);

  static constexpr std::int32_t kMissesPerAd = 3;  // the count that asks for the overlay
  static constexpr std::int32_t kRearmed = -2;     // where a re-arm puts the count

  struct Statics {
    tb::Ref<Fruit_Collision1> Instance;  // the latest instance
  };
  static Fruit_Collision1* Instance(tb::World& world) {
    return world.Statics<Statics>().Instance.get();
  }

  std::int32_t id = 0;             // misses toward the next interstitial
  std::int32_t bakecounters = -1;  // kept for content; no behaviour reads them
  std::int32_t i = 0, j = 0, k = 0;
  bool oneTime = false;  // an interstitial was asked for; the count is held

  // Re-arms the count after an ad was asked for.
  void oneTimeTrue();

  void OnTriggerEnter2D(tb::Collider2D& other) override;

 protected:
  void Created() override;
  void Start() override;
};

}  // namespace toybox
