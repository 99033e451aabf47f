#include "ads/preference_manager.h"

#include <gtest/gtest.h>

#include <optional>

#include "engine/prefs.h"

namespace toybox {
namespace {

struct GateCase {
  const char* key;  // what the store holds, if anything
  std::optional<int> value;
  bool allowed;
};

TEST(PreferenceManager, AdsAllowedOnlyWhileRemoveAdsIsZero) {
  const GateCase cases[] = {
      {"RemoveAds", std::nullopt, true},  // fresh install
      {"RemoveAds", 0, true},
      {"RemoveAds", 1, false},
      {"RemoveAds", -1, false},  // any value but 0 counts as removed
      {"RemoveAds", 7, false},
      {"removeads", 1, true},  // the menus' flag is another key
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " = " + (c.value ? std::to_string(*c.value) : "absent"));
    tb::MemoryPrefsStore store;
    tb::Prefs prefs(store);
    if (c.value) prefs.SetInt(c.key, *c.value);
    EXPECT_EQ(PreferenceManager::GetAdsStatus(prefs), c.allowed);
  }
}

TEST(PreferenceManager, SetAdsStatusWritesTheGateKey) {
  tb::MemoryPrefsStore store;
  tb::Prefs prefs(store);
  PreferenceManager::SetAdsStatus(prefs, -1);
  EXPECT_EQ(prefs.GetInt("RemoveAds"), -1);
  EXPECT_FALSE(prefs.HasKey("removeads"));
  EXPECT_FALSE(PreferenceManager::GetAdsStatus(prefs));
}

}  // namespace
}  // namespace toybox
