// The remove-ads gate: ads are allowed while the int under "RemoveAds" is 0.
//
// Only the primary network's interstitial and banner loads and shows consult it; the menus'
// remove-ads buttons write the other key, "removeads", and leave this gate alone.
#pragma once

#include <cstdint>

namespace tb {
class Prefs;
}

namespace toybox {

class PreferenceManager {
 public:
  static constexpr const char* RemoveAds = "RemoveAds";

  // True while ads are allowed: the value is 0 (absent reads as 0). Any other value,
  // negative ones included, means removed.
  static bool GetAdsStatus(const tb::Prefs& prefs);
  static void SetAdsStatus(tb::Prefs& prefs, std::int32_t value);
};

}  // namespace toybox
