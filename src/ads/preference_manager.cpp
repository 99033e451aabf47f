/*
 * Reads and writes the ads gate; the default of 0 allows ads until a value is saved.
 */
#include "ads/preference_manager.h"

#include "engine/prefs.h"

namespace toybox {

bool PreferenceManager::GetAdsStatus(const tb::Prefs& prefs) {
  return prefs.GetInt(RemoveAds, 0) == 0;
}

void PreferenceManager::SetAdsStatus(tb::Prefs& prefs, std::int32_t value) {
  prefs.SetInt(RemoveAds, value);
}

}  // namespace toybox
