// The sandbox: the game's own ad networks and consent service, simulated from settings
// (sandbox_settings.h) with seeded dice, so a player or a publisher can watch the ad layer
// work. Answers arrive after each unit's latency, on the main thread, during the frame's tween
// phase; each request and report is one "ad" trace line:
//   {"kind": "ad", "network": "primary", "format": "medium_rectangle", "unit": "...",
//    "step": "load", "child_directed": false, "under_age_of_consent": false}
// (every "load" line carries the network's request tags). Steps: initialize, initialized, load,
// loaded, failed, show, hide, position, opened, impression, paid, clicked, reward, closed,
// failed_to_open, completed, skipped, show_failed, waiting, dropped; for the consent service
// (network "consent"): update, updated, form_load, form_loaded, form_show, form_waiting,
// form_dropped, answered.
//
// Full-screen ads run a countdown (full_screen_seconds); the close control works once it
// has run out. With auto_close the ad closes itself then, and the consent form answers
// "agree", so headless runs go on.
//
// As a phone does it:
//   - one full-screen presentation at a time: a show asked for while a full-screen ad or the
//     consent form is up waits ("waiting"; "form_waiting") until it closes, then shows; one
//     waiting show per format, a newer one replacing it, and a waiting show is dropped
//     ("dropped"; "form_dropped") once the scene that asked for it has been unloaded;
//   - while a full-screen ad is on screen the world is paused (World::SetPaused), as a
//     phone pauses an app it covers; while the consent form is, the world runs on but takes
//     no input (World::SetInputBlocked): start-up does not wait for the player's answer;
//   - the consent answer is kept in the saved preferences (key "SandboxConsentStatus") and
//     is the status reported at the next launch; Install reads it, so the world's
//     preferences must be set before;
//   - a consent update tagged under the age of consent asks nothing of the player: the status
//     reads NotRequired and no form is available.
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
