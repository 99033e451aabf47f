// Marks an item button of the trading screen. It has no behaviour: the button's click
// binding calls UiManager.btnobj with the item's index.
#pragma once

#include "engine/component.h"

namespace tb {
class ComponentRegistry;
}

namespace toybox {

class btnobject : public tb::Component {
 public:
  static constexpr const char* kTypeName = "btnobject";
  static void Register(tb::ComponentRegistry& r);
};

}  // namespace toybox
