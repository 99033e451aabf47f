/*
 * Registers the item button by type name, without fields or commands.
 */
#include "modes/trading/item_button.h"

#include "engine/registry.h"

namespace toybox {

void btnobject::Register(tb::ComponentRegistry& r) {
  r.Add<btnobject>(kTypeName);
}

}  // namespace toybox
