/*
 * Turns the listed sibling components off at creation if the families treatment applies, then
 * waits for the audience answer to decide whether they come back on.
 */
#include "ads/placement/general_audience_only.h"

#include <algorithm>

#include "engine/object.h"
#include "engine/registry.h"
#include "engine/world.h"
#include "services/audience/audience.h"

namespace toybox {

void GeneralAudienceOnly::Register(tb::ComponentRegistry& r) {
  r.Add<GeneralAudienceOnly>(kTypeName).Field("components", &GeneralAudienceOnly::components);
}

void GeneralAudienceOnly::Switch(bool on) {
  for (const auto& c : object().components()) {
    // Skipping itself keeps a list that names this type from switching it off; a null type has no
    // name to compare.
    if (c.get() == this || !c->type()) continue;
    if (std::find(components.begin(), components.end(), c->type()->name) != components.end()) {
      world().SetEnabled(*c, on);
    }
  }
}

void GeneralAudienceOnly::Created() {
  if (!tb::audience::Families(world())) return;
  Switch(false);
  // The answer may come after this component is destroyed; the Ref then reads null and the
  // callback does nothing.
  tb::Ref<GeneralAudienceOnly> self(this);
  tb::audience::WhenKnown(world(), [self](bool families) {
    if (GeneralAudienceOnly* me = self.get(); me && !families) me->Switch(true);
  });
}

}  // namespace toybox
