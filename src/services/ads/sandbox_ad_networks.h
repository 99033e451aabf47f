// The sandbox: the game's own ad networks and consent service, simulated from settings
// (sandbox_settings.h) with seeded dice, so a player or a publisher can watch the ad layer
// work. Answers arrive after each unit's latency, on the main thread, during the frame's tween
// phase; each request and report is one "ad" trace line:
//   {"kind": "ad", "network": "primary", "format": "medium_rectangle", "unit": "...",
//    "step": "load"}
// Steps: initialize, initialized, load, loaded, failed, show, hide, position, opened,
// impression, paid, clicked, reward, closed, failed_to_open, completed, skipped,
// show_failed; for the consent service (network "consent"): update, updated, form_load,
// form_loaded, form_show, answered.
//
// Full-screen ads run a countdown (full_screen_seconds); the close control works once it
// has run out. With auto_close the ad closes itself then, and the consent form answers
// "agree", so headless runs go on. One full-screen ad at a time: a second show fails to open.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "services/ads/ad_screen.h"
#include "services/ads/consent_service.h"
#include "services/ads/fallback_ad_network.h"
#include "services/ads/primary_ad_network.h"
#include "services/ads/sandbox_settings.h"

namespace tb {
class World;
}

namespace tb::ads {

class AdSandbox {
 public:
  // `online` tells whether the device reaches the internet at all (the --offline switch and
  // the script's offline steps).
  AdSandbox(SandboxSettings settings, std::uint32_t seed, std::function<bool()> online);
  ~AdSandbox();
  AdSandbox(const AdSandbox&) = delete;
  AdSandbox& operator=(const AdSandbox&) = delete;

  // Adds the frame system that delivers answers and keeps the screen; once, before frames.
  void Install(World& world);

  PrimaryAdNetwork& primary();
  FallbackAdNetwork& fallback();
  ConsentService& consent();

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace tb::ads
