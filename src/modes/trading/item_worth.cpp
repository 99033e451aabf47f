/*
 * Ties the item's worth to the field name "score" in the registry.
 */
#include "modes/trading/item_worth.h"

#include "engine/registry.h"

namespace toybox {

void objmainscore::Register(tb::ComponentRegistry& r) {
  r.Add<objmainscore>(kTypeName).Field("score", &objmainscore::score);
}

}  // namespace toybox
