// The worth of one item; every item template carries one, and the score bar sums them.
#pragma once

#include "engine/component.h"

namespace tb {
class ComponentRegistry;
}

namespace toybox {

class objmainscore : public tb::Component {
 public:
  static constexpr const char* kTypeName = "objmainscore";
  static void Register(tb::ComponentRegistry& r);

  float score = 0.0f;  // the item's worth
};

}  // namespace toybox
