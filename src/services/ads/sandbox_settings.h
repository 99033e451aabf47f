// Settings of the ad sandbox (the --ads FILE of the toybox program), a JSON object. Every
// key is optional; unknown keys are refused so a typing slip does not go unnoticed.
//
//   {
//     "seed": 7,                      // sandbox dice; default: the run's --seed
//     "reachability": "wifi",         // "wifi", "carrier" or "none"
//     "adapters": [{"name": "SandboxMobileAdsMediation", "ready": true}],
//     "init_latency": 0.5,            // seconds until the primary network reports adapters
//     "fallback_init_latency": 0.5,   // seconds until the fallback network reports
//     "fallback_init_fails": false,
//     "default_unit": {"fill": 1.0, "latency": 0.5, "show_failure": 0.0},
//     "units": {"<unit id>": {"fill": 0.5, "latency": 2.0, "show_failure": 0.1,
//                             "format": "interstitial"}},
//     "full_screen_seconds": 5,       // countdown before a full-screen ad can be closed
//     "auto_close": true,             // close full-screen ads (and answer the consent form)
//                                     // on their own when the countdown ends
//     "test_units": {"app_open": "sandbox-test-app-open", ...},
//     "consent": {"status": "Required", "form_available": true, "latency": 0.3,
//                 "update_error": ""}
//   }
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "services/ads/ad_network_types.h"
#include "services/ads/consent_service.h"

namespace tb::ads {

struct UnitSettings {
  double fill = 1.0;          // chance that a load fills, 0 to 1
  double latency = 0.5;       // seconds from request to answer
  double show_failure = 0.0;  // chance that a show fails to open, 0 to 1
  std::string format;         // for the trace of fallback units ("interstitial", "rewarded")
};

struct SandboxSettings {
  std::optional<std::uint32_t> seed;
  Reachability reachability = Reachability::ViaLocalAreaNetwork;
  std::vector<std::pair<std::string, bool>> adapters = {{"SandboxMobileAdsMediation", true}};
  double init_latency = 0.5;
  double fallback_init_latency = 0.5;
  bool fallback_init_fails = false;
  UnitSettings default_unit;
  std::map<std::string, UnitSettings> units;
  double full_screen_seconds = 5.0;
  bool auto_close = true;
  std::map<std::string, std::string> test_units;  // format name -> unit
  ConsentStatus consent_status = ConsentStatus::NotRequired;
  bool consent_form_available = true;
  double consent_latency = 0.3;
  std::string consent_update_error;  // non-empty: every update fails with this message

  const UnitSettings& Unit(const std::string& unit) const;

  // Reads the file; on failure answers none and sets `error` to one line.
  static std::optional<SandboxSettings> Load(const std::string& path, std::string* error);
  static std::optional<SandboxSettings> Parse(const std::string& text, std::string* error);
};

}  // namespace tb::ads
