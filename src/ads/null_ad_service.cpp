/*
 * Registers the do-nothing ad service with Handler's shared fields and commands.
 */
#include "ads/null_ad_service.h"

#include "engine/registry.h"

namespace toybox {

void NullAdService::Register(tb::ComponentRegistry& r) {
  Handler::Declare(r.Add<NullAdService>(kTypeName));
}

}  // namespace toybox
