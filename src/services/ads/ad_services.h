// The outside services the ad layer talks to, handed to a world by whoever runs it (the
// program wires the sandbox, tests wire fakes). Any of them may be missing: a world without
// networks runs an ad layer that never gets past its first steps, which is what a game with no
// ad network behind it would do.
#pragma once

#include <functional>

#include "engine/world.h"
#include "services/ads/consent_service.h"
#include "services/ads/fallback_ad_network.h"
#include "services/ads/main_thread_executor.h"
#include "services/ads/primary_ad_network.h"
#include "services/analytics/analytics_service.h"

namespace tb::ads {

struct AdServices {
  PrimaryAdNetwork* primary = nullptr;
  FallbackAdNetwork* fallback = nullptr;
  ConsentService* consent = nullptr;
  analytics::AnalyticsService* analytics = nullptr;
  MainThreadExecutor* executor = nullptr;  // installed into the world by whoever sets it
  std::function<double()> utc_now;         // seconds since 1970, UTC; empty: the wall clock
};

inline AdServices& Services(World& world) {
  return world.Statics<AdServices>();
}

}  // namespace tb::ads
