// A world with the ad layer on fakes: the primary and fallback networks, the consent
// service and analytics are the scriptable fakes, the main-thread executor is installed, and
// `ads` is an AdmobAdsManager with a recognisable unit for every field.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ads/admob_ads_manager.h"
#include "ads/admob_events.h"
#include "services/ads/ad_services.h"
#include "services/ads/fake_consent_service.h"
#include "services/ads/fake_fallback_ad_network.h"
#include "services/ads/fake_primary_ad_network.h"
#include "services/analytics/fake_analytics.h"
#include "support/test_world.h"

namespace toybox::testing {

// Every unit named after its field, with a prefix telling the record apart.
inline ADMobID UnitRecord(const std::string& prefix) {
  ADMobID id;
  for (const auto& [name, member] : ADMobID::kFields) id.*member = prefix + name;
  return id;
}

// What the numbered events' analytics names stand for; -1 for a free text.
inline int EventNumber(const std::string& name) {
  for (int v = 0; v < kAdmobEventCount; ++v) {
    if (auto n = AnalyticsName(static_cast<AdmobEvents>(v)); n && *n == name) return v;
  }
  return -1;
}

// The world and its fakes; tests with a table of cases make one per case.
class AdWorld {
 public:
  AdWorld() {
    auto& services = tb::ads::Services(t.world);
    services.primary = &primary;
    services.fallback = &fallback;
    services.consent = &consent;
    services.analytics = &analytics;
    services.executor = &executor;
    services.utc_now = [this] { return utc; };
    executor.Install(t.world);
  }

  // The service on a root object, with units "live/..." and "test/...".
  AdmobAdsManager& MakeService(bool test_mode = false) {
    tb::GameObject& object = t.world.CreateObject("AdsLayer");
    object.SetActive(false);
    auto* service = object.AddComponent<AdmobAdsManager>();
    service->AndroidAdmob_ID = UnitRecord("live/");
    service->TestAdmob_ID = UnitRecord("test/");
    service->EnableTestModeAds = test_mode;
    service->DisableDebugLogs = false;  // tests read the debug lines
    service->banner1 = AdPosition::Top;
    service->banner2 = AdPosition::Bottom;
    object.SetActive(true);
    ads = service;
    return *service;
  }

  // Creation, start-up and an initialization answer with these adapters (name, ready).
  AdmobAdsManager& StartUp(std::vector<std::pair<std::string, bool>> adapters = {
                               {"SandboxMobileAdsMediation", true}}) {
    AdmobAdsManager& service = MakeService();
    t.Frames(1);
    primary.CompleteInitialization(std::move(adapters));
    t.Frames(1);
    return service;
  }

  // Numbered events sent since the last Take, in order (free texts left out).
  std::vector<int> TakeNumbers() {
    std::vector<int> out;
    for (const auto& e : TakeEvents()) {
      if (int n = EventNumber(e); n >= 0) out.push_back(n);
    }
    return out;
  }
  // Every event name sent since the last Take.
  std::vector<std::string> TakeEvents() {
    auto all = analytics.events();
    std::vector<std::string> out(all.begin() + static_cast<std::ptrdiff_t>(taken_), all.end());
    taken_ = all.size();
    return out;
  }
  bool Logged(const std::string& text) {
    for (const auto& l : t.world.log().lines())
      if (l == text) return true;
    return false;
  }

  Handler::Statics& statuses() { return Handler::statics(t.world); }
  AdmobAdsManager::Statics& statics() { return AdmobAdsManager::statics(t.world); }
  // The last request of a format.
  std::size_t LastLoad(tb::ads::AdFormat format) {
    auto all = primary.LoadsOf(format);
    EXPECT_FALSE(all.empty());
    return all.empty() ? 0 : all.back();
  }

  tb::testing::TestWorld t;
  tb::ads::FakePrimaryAdNetwork primary;
  tb::ads::FakeFallbackAdNetwork fallback;
  tb::ads::FakeConsentService consent;
  tb::analytics::FakeAnalytics analytics;
  tb::ads::MainThreadExecutor executor;
  double utc = 1.7e9;
  AdmobAdsManager* ads = nullptr;

 private:
  std::size_t taken_ = 0;
};

class AdLayerTest : public ::testing::Test, public AdWorld {};

}  // namespace toybox::testing
