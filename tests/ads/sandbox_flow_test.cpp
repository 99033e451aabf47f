// The ad layer on the sandbox, through the game's own scenes: start-up, the loading screen's
// medium banner, mode selection; with the analytics table written beside.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>

#include "ads/admob_ads_manager.h"
#include "app/flow_helpers.h"
#include "services/ads/ad_services.h"
#include "services/ads/sandbox_ad_networks.h"
#include "services/analytics/sqlite_analytics_sink.h"
#include "services/prefs/scratch_dir.h"
#include "support/test_world.h"

namespace toybox::testing {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> TableNames(const std::string& path) {
  std::vector<std::string> names;
  sqlite3* db = nullptr;
  sqlite3_open(path.c_str(), &db);
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, "SELECT name FROM events ORDER BY rowid", -1, &st, nullptr);
  while (sqlite3_step(st) == SQLITE_ROW)
    names.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
  sqlite3_finalize(st);
  sqlite3_close(db);
  return names;
}

class SandboxFlow : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = scratch.path();
    sink = std::make_unique<tb::analytics::SqliteAnalyticsSink>((dir / "analytics.sqlite").string(),
                                                                "test", nullptr);
    sandbox = std::make_unique<tb::ads::AdSandbox>(tb::ads::SandboxSettings{}, 1,
                                                   [this] { return t.system.online; });
    executor.Install(t.world);
    sandbox->Install(t.world);
    auto& s = tb::ads::Services(t.world);
    s.primary = &sandbox->primary();
    s.fallback = &sandbox->fallback();
    s.consent = &sandbox->consent();
    s.analytics = sink.get();
    s.executor = &executor;
  }
  void TearDown() override { sink.reset(); }

  std::vector<nlohmann::ordered_json> Lines(const std::string& kind) {
    std::vector<nlohmann::ordered_json> out;
    for (const auto& l : t.world.trace().lines())
      if (l["kind"] == kind) out.push_back(l);
    return out;
  }

  tb::testutil::ScratchDir scratch;  // a folder of its own: tests run side by side
  fs::path dir;
  tb::testing::TestWorld t;
  tb::ads::MainThreadExecutor executor;
  std::unique_ptr<tb::ads::AdSandbox> sandbox;
  std::unique_ptr<tb::analytics::SqliteAnalyticsSink> sink;
};

TEST_F(SandboxFlow, StartupLoadingScreenAndModeSelection) {
  t.LoadContent("Splash");
  t.Seconds(8);
  ASSERT_EQ(t.world.active_scene_name(), "MainMenu");
  // The app-open ad covers the menu (and the game is paused) until its countdown ends.
  ASSERT_TRUE(t.world.paused());
  t.Seconds(6);
  ASSERT_FALSE(t.world.paused());
  Click(t.world, "PlayButton");
  t.Seconds(8);
  ASSERT_EQ(t.world.active_scene_name(), "ModeSelection");

  // Start-up: the two first events, then the start-up loads in their order.
  std::vector<std::string> events;
  for (const auto& l : Lines("event")) events.push_back(l["name"]);
  ASSERT_GE(events.size(), 2u);
  EXPECT_EQ(events[0], "AdmobInitializing");
  EXPECT_EQ(events[1], "AdmobInitialized");
  std::vector<std::string> loads;
  for (const auto& l : Lines("ad"))
    if (l["network"] == "primary" && l["step"] == "load" && l["format"] != "app_open")
      loads.push_back(l["unit"]);
  EXPECT_EQ(loads, (std::vector<std::string>{
                       "sandbox-test/banner-1/medium", "sandbox-test/banner-2/medium",
                       "sandbox-test/medium-banner/medium", "sandbox-test/rewarded-interstitial",
                       "sandbox-test/rewarded"}));

  // The loading screen shows the medium banner at the centre and hides it at 85 %.
  std::vector<std::string> medium;
  for (const auto& l : Lines("ad"))
    if (l["unit"] == "sandbox-test/medium-banner/medium") medium.push_back(l["step"]);
  EXPECT_EQ(medium, (std::vector<std::string>{"load", "hide", "loaded", "show", "impression",
                                              "paid", "position", "hide"}));
  const auto calls = Lines("adcall");
  ASSERT_GE(calls.size(), 2u);
  EXPECT_EQ(calls[0]["op"], "ShowMediumBanner");
  EXPECT_EQ(calls[0]["args"], nlohmann::ordered_json::array({6}));
  EXPECT_EQ(calls[1]["op"], "HideMediumBannerEvent");

  // An interstitial asked for on mode selection runs its whole cycle on the sandbox.
  Handler* ads = Handler::Find(t.world);
  ASSERT_NE(ads, nullptr);
  ads->LoadInterstitialAd();
  t.Seconds(1);
  ads->ShowInterstitialAd();
  t.Seconds(7);
  std::vector<std::string> tail;
  for (const auto& l : Lines("event")) tail.push_back(l["name"]);
  tail.erase(tail.begin(), tail.begin() + static_cast<std::ptrdiff_t>(events.size()));
  std::vector<std::string> numbered;
  for (const auto& n : tail)
    if (n.rfind("Admob_iAd", 0) == 0) numbered.push_back(n);
  EXPECT_EQ(numbered,
            (std::vector<std::string>{"Admob_iAd_LoadRequest_H_Ecpm",
                                      "Admob_iAd_WillDisplay_H_Ecpm", "Admob_iAd_Displayed_H_Ecpm",
                                      "Admob_iAd_Loaded_H_Ecpm", "Admob_iAd_Closed_H_Ecpm"}));

  // The analytics table holds the same names as the trace, in the same order.
  std::vector<std::string> all;
  for (const auto& l : Lines("event")) all.push_back(l["name"]);
  sink.reset();
  EXPECT_EQ(TableNames((dir / "analytics.sqlite").string()), all);
}

TEST_F(SandboxFlow, SettingsAreCheckedWithClearErrors) {
  std::string error;
  EXPECT_FALSE(tb::ads::SandboxSettings::Parse(R"({"fill": 1})", &error));
  EXPECT_EQ(error, "settings: unknown key \"fill\"");
  EXPECT_FALSE(tb::ads::SandboxSettings::Parse(R"({"units": {"u": {"fill": 2}}})", &error));
  EXPECT_NE(error.find("units.u.fill"), std::string::npos);
  EXPECT_FALSE(tb::ads::SandboxSettings::Parse("{", &error));
  auto ok = tb::ads::SandboxSettings::Parse(
      R"({"reachability": "carrier", "units": {"u": {"fill": 0}}, "consent": {"status": "Required"}})",
      &error);
  ASSERT_TRUE(ok) << error;
  EXPECT_EQ(ok->Unit("u").fill, 0.0);
  EXPECT_EQ(ok->Unit("other").fill, 1.0);
  EXPECT_EQ(ok->consent_status, tb::ads::ConsentStatus::Required);
  // The sample settings shipped with the game read cleanly.
  for (const char* name : {"sandbox.json", "waterfall.json", "window.json"}) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(tb::ads::SandboxSettings::Load(
        std::string(TOYBOX_SOURCE_DIR) + "/content/ads/" + name, &error))
        << error;
  }
}

}  // namespace
}  // namespace toybox::testing
