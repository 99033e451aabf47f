// What the sandbox ad networks have on screen, for the front end's ad presenter to draw: the
// visible banners, the full-screen ad with its countdown, the consent form. The sandbox
// rewrites it every frame (main thread); the presenter reads it and reports the player's taps
// through the controls.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/world.h"
#include "services/ads/ad_network_types.h"

namespace tb::ads {

struct AdScreen {
  struct Banner {
    std::string unit;
    AdSize size;  // density-independent pixels (drawn 1:1 on the 720-wide screen)
    BannerPosition position;
    bool filled = false;  // an ad has loaded into it
  };
  struct FullScreen {
    std::string network;  // "primary" or "fallback"
    std::string format;   // "interstitial", "rewarded", ...
    std::string unit;
    double seconds_left = 0;  // countdown until the close control works
    bool closable = false;
    double shown_at = 0;  // real time since start-up when it appeared, seconds
  };
  struct ConsentDialog {
    std::string status;   // the consent status before the answer
    double shown_at = 0;  // real time since start-up when it appeared, seconds
  };

  std::vector<Banner> banners;  // drawing order
  std::optional<FullScreen> full_screen;
  std::optional<ConsentDialog> consent;
  // Full-screen ads and consent forms put on screen so far, in this run.
  std::uint64_t covers_shown = 0;

  // The player's taps. Empty while nothing takes them.
  std::function<void()> close;       // the full-screen close control
  std::function<void()> click;       // the full-screen ad's body
  std::function<void(bool)> answer;  // the consent dialog: agree or not
};

inline AdScreen& Screen(World& world) {
  return world.Statics<AdScreen>();
}

}  // namespace tb::ads
