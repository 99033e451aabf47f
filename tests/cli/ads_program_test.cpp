// The ads as the toybox program plays them headless with the sandbox settings of
// content/ads/sandbox.json: what a player meets across runs on one preferences file, and
// every format reached from the content's own placements.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "cli/run.h"
#include "engine/prefs.h"
#include "register_game.h"
#include "services/prefs/sqlite_prefs_store.h"

namespace toybox::cli {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

const std::string kContent = std::string(TOYBOX_SOURCE_DIR) + "/content";

class AdsProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("toybox-ads-program-" + std::to_string(::getpid()) + "-" +
            std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }

  // One headless run on the shared preferences file; answers its trace.
  std::vector<json> Play(const std::string& name, double seconds, const std::string& script,
                         bool objects = false) {
    std::ofstream(dir_ / (name + ".json")) << script;
    std::vector<std::string> args = {"--headless",
                                     "--seconds",
                                     std::to_string(seconds),
                                     "--ads",
                                     kContent + "/ads/sandbox.json",
                                     "--content",
                                     kContent,
                                     "--prefs",
                                     Path("prefs.db"),
                                     "--script",
                                     Path(name + ".json"),
                                     "--trace",
                                     Path(name + ".jsonl")};
    if (objects) args.push_back("--trace-objects");
    Program program;
    program.register_types = RegisterGame;
    std::ostringstream out, err;
    EXPECT_EQ(Main(args, program, out, err), kExitOk) << err.str();
    std::vector<json> lines;
    std::ifstream in(dir_ / (name + ".jsonl"));
    for (std::string line; std::getline(in, line);) lines.push_back(json::parse(line));
    return lines;
  }
  // Index of the first ad line of `format` with `step` (-1 when none).
  static int AdLine(const std::vector<json>& lines, const std::string& format,
                    const std::string& step, const std::string& unit = {}) {
    for (std::size_t i = 0; i < lines.size(); ++i) {
      const json& l = lines[i];
      if (l["kind"] == "ad" && l["format"] == format && l["step"] == step &&
          (unit.empty() || l["unit"] == unit))
        return static_cast<int>(i);
    }
    return -1;
  }
  static int Count(const std::vector<json>& lines, const std::string& kind, const std::string& key,
                   const std::string& value) {
    int n = 0;
    for (const json& l : lines)
      if (l["kind"] == kind && l.contains(key) && l[key] == value) ++n;
    return n;
  }

  fs::path dir_;
};

TEST_F(AdsProgram, TheOwedInterstitialFollowsTheAppOpenAdAndTheConsentFormIsAskedOnce) {
  {
    // The last run went home from a toy and owes an interstitial.
    tb::SqlitePrefsStore store(Path("prefs.db"), [](const std::string&) {});
    tb::Prefs prefs(store);
    prefs.SetInt("showAds", 5);
  }
  const auto first = Play("first", 24, "[]");
  // The consent form comes first, and the splash waits for its answer.
  EXPECT_EQ(Count(first, "ad", "step", "form_show"), 1);
  EXPECT_EQ(Count(first, "ad", "step", "answered"), 1);
  EXPECT_EQ(Count(first, "ad", "step", "form_load"), 2);  // the follow-up after the answer
  const int app_open = AdLine(first, "app_open", "opened");
  const int app_closed = AdLine(first, "app_open", "closed");
  const int inter = AdLine(first, "interstitial", "opened");
  ASSERT_GE(app_open, 0);
  ASSERT_GE(inter, 0);
  EXPECT_LT(app_open, app_closed);
  EXPECT_LT(app_closed, inter);
  for (const char* step : {"failed", "failed_to_open", "show_failed", "dropped"})
    EXPECT_EQ(Count(first, "ad", "step", step), 0) << step;
  EXPECT_EQ(Count(first, "event", "name", "Admob_iAd_NoInventery_H_Ecpm"), 0);

  // The next launch on the same file: the answer is known, no form.
  const auto second = Play("second", 7, "[]");  // up to the menu
  EXPECT_GE(Count(second, "ad", "step", "updated"), 1);
  EXPECT_EQ(Count(second, "ad", "step", "form_show"), 0);
  for (const json& l : second) EXPECT_NE(l["kind"], "pause") << "nothing covers the splash";
}

TEST_F(AdsProgram, EveryFormatIsReachedFromItsPlacement) {
  // Menu, loading screen (medium banner), mode selection (small banners), the slime scene's
  // rewarded offer (the rewarded video; the slime won is kept, so the offer goes), home to
  // mode selection (its owed interstitial), and pop-it's level-complete offer (the rewarded
  // interstitial).
  const auto lines = Play("tour", 75, R"([
    {"at": 18, "tap": "PlayButton"},
    {"at": 26, "tap": "SlimeButton"},
    {"at": 35, "tap": "WatchAdButton"},
    {"at": 41.5, "tap": "HomeButton"},
    {"at": 58, "tap": "PopItButton"},
    {"at": 66, "call": {"component": "GameManager", "command": "onComplete"}},
    {"at": 67.5, "tap": "RewardOffer"}
  ])",
                          true);
  for (const char* unit : {"sandbox-test/banner-1/medium", "sandbox-test/banner-2/medium"}) {
    SCOPED_TRACE(unit);
    std::vector<std::string> steps;
    for (const json& l : lines)
      if (l["kind"] == "ad" && l["unit"] == unit) steps.push_back(l["step"]);
    for (const char* step : {"load", "loaded", "show", "impression", "hide"})
      EXPECT_NE(std::find(steps.begin(), steps.end(), step), steps.end()) << step;
  }
  for (const char* format : {"rewarded", "rewarded_interstitial"}) {
    SCOPED_TRACE(format);
    int last = -1;
    for (const char* step : {"load", "loaded", "show", "opened", "impression", "closed"}) {
      const int at = AdLine(lines, format, step);
      EXPECT_GT(at, last) << step;
      last = at;
    }
  }
  // The reward object comes on once the reward is due (the rewarded video pays as it
  // opens) and the ad has closed, never before.
  int unlocked = -1;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const json& l = lines[i];
    if (l["kind"] == "object" && l["object"] == "VariantSunset" && l["active"] == true) {
      unlocked = static_cast<int>(i);
      break;
    }
  }
  ASSERT_GE(unlocked, 0);
  EXPECT_GT(unlocked, AdLine(lines, "rewarded", "closed"));
  EXPECT_EQ(Count(lines, "ad", "step", "failed_to_open"), 0);
}

}  // namespace
}  // namespace toybox::cli
