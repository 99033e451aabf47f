// The toybox program end to end, headless: arguments, content, script, trace and the saved
// preferences file, as a player's run or an outside check would see them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cli/run.h"
#include "register_game.h"
#include "runtime/session.h"

namespace toybox::cli {
namespace {

using runtime::kDefaultStep;
using runtime::Session;

namespace fs = std::filesystem;
using json = nlohmann::json;

class ToyboxProgram : public ::testing::Test {
 public:
  void SetUp() override {
    // The process id keeps runs of other checkouts on the same machine apart.
    dir_ = fs::temp_directory_path() /
           ("toybox-program-" + std::to_string(::getpid()) + "-" +
            std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  void Write(const std::string& name, const std::string& text) const {
    std::ofstream(dir_ / name) << text;
  }

  int Run(std::vector<std::string> args) {
    out_.str("");
    err_.str("");
    Program program;
    program.register_types = RegisterGame;
    return Main(args, program, out_, err_);
  }

  std::vector<json> Trace(const std::string& file, const std::string& kind) const {
    std::vector<json> lines;
    std::ifstream in(dir_ / file);
    for (std::string line; std::getline(in, line);) {
      json j = json::parse(line);
      if (j["kind"] == kind) lines.push_back(j);
    }
    return lines;
  }

  fs::path dir_;

 protected:
  std::ostringstream out_;
  std::ostringstream err_;
};

TEST_F(ToyboxProgram, MenuFlowFromAFreshStore) {
  // The app-open ad covers the first menu from about 7.4 s to 12.4 s: Play after it.
  Write("script.json", R"([
    {"at": 13, "call": {"component": "mainMenu", "command": "playBtn"}},
    {"at": 21, "call": {"component": "ModeManager", "command": "back"}}
  ])");
  ASSERT_EQ(Run({"--headless", "--seconds", "29", "--prefs", Path("prefs.db"), "--script",
                 Path("script.json"), "--trace", Path("trace.jsonl")}),
            kExitOk)
      << err_.str();

  const auto scenes = Trace("trace.jsonl", "scene");
  ASSERT_EQ(scenes.size(), 5u);
  const char* names[] = {"Splash", "MainMenu", "FakeLoading", "ModeSelection", "MainMenu"};
  for (std::size_t i = 0; i < scenes.size(); ++i) EXPECT_EQ(scenes[i]["name"], names[i]);
  EXPECT_EQ(scenes[0]["position"], 0);
  EXPECT_EQ(scenes[0]["frame"], 0);
  const double menu_at = scenes[1]["t"];
  EXPECT_GE(menu_at, 7.2);
  EXPECT_LE(menu_at, 7.5);
  const double loading_at = scenes[2]["t"];
  EXPECT_NEAR(scenes[3]["t"].get<double>() - loading_at, 6.67, 0.05);

  const auto adcalls = Trace("trace.jsonl", "adcall");
  // Mode selection shows the two small banners while it is up and hides them as it goes;
  // then the ad overlay kept from the splash pays the owed interstitial back at the menu.
  ASSERT_EQ(adcalls.size(), 8u);
  std::vector<std::string> ops;
  for (std::size_t i = 2; i < adcalls.size(); ++i) ops.push_back(adcalls[i]["op"]);
  EXPECT_EQ(ops, (std::vector<std::string>{"Show_SmallBanner1", "Show_SmallBanner2",
                                           "Hide_SmallBanner1Event", "Hide_SmallBanner2Event",
                                           "LoadInterstitialAd", "ShowInterstitialAd"}));
  EXPECT_EQ(adcalls[0]["op"], "ShowMediumBanner");
  EXPECT_EQ(adcalls[0]["args"], json::array({6}));  // the centre
  EXPECT_EQ(adcalls[0]["t"], loading_at);
  EXPECT_EQ(adcalls[1]["op"], "HideMediumBannerEvent");
  EXPECT_NEAR(adcalls[1]["t"].get<double>() - loading_at, 5.67, 0.05);

  std::vector<std::pair<std::string, json>> sets;
  for (const auto& p : Trace("trace.jsonl", "prefs")) {
    // Other keys (the sound holder's flag, say) are other components' business.
    if (p["key"] == "sceneName" || p["key"] == "showAds") sets.emplace_back(p["key"], p["value"]);
  }
  const std::vector<std::pair<std::string, json>> expected = {
      {"sceneName", "ModeSelection"}, {"showAds", 5}, {"showAds", 1}};
  EXPECT_EQ(sets, expected);
}

TEST_F(ToyboxProgram, AValueWrittenInOneRunIsReadByTheNext) {
  // Run 1 starts the hand-off to mode selection and stops on the loading screen; run 2 opens
  // the loading screen again and must find the stored target.
  Write("script.json", R"([{"at": 0.5, "call": {"component": "mainMenu", "command": "playBtn"}}])");
  ASSERT_EQ(Run({"--headless", "--scene", "MainMenu", "--seconds", "1", "--prefs", Path("prefs.db"),
                 "--script", Path("script.json"), "--trace", Path("1.jsonl")}),
            kExitOk)
      << err_.str();
  ASSERT_EQ(Run({"--headless", "--scene", "FakeLoading", "--seconds", "8", "--prefs",
                 Path("prefs.db"), "--trace", Path("2.jsonl")}),
            kExitOk)
      << err_.str();
  const auto scenes = Trace("2.jsonl", "scene");
  ASSERT_EQ(scenes.size(), 2u);
  EXPECT_EQ(scenes[1]["name"], "ModeSelection");
}

// A window run without --ads plays with the content's ads/window.json, whose consent form
// waits for the player; headless runs keep the built-in settings, which ask for none; --ads
// still chooses, and a content root without the file plays with the built-in settings.
TEST_F(ToyboxProgram, WindowRunsWithoutAdsPlayTheContentsWindowSettings) {
  Program program;
  program.register_types = RegisterGame;
  // Stands in for the window: two seconds on the fixed step.
  program.front_end.run_windowed = [](Session& session) {
    std::string error;
    for (int i = 0; i < 120; ++i)
      if (!session.Frame(kDefaultStep, &error)) return kExitBadInput;
    return kExitOk;
  };
  auto consent_forms = [&](std::vector<std::string> args) {
    for (const char* a : {"--seconds", "2", "--prefs=", "--trace"}) args.emplace_back(a);
    args.push_back(Path("trace.jsonl"));
    EXPECT_EQ(Main(args, program, out_, err_), kExitOk) << err_.str();
    int shown = 0;
    for (const auto& l : Trace("trace.jsonl", "ad")) shown += l["step"] == "form_show";
    return shown;
  };
  EXPECT_EQ(consent_forms({}), 1);
  EXPECT_EQ(consent_forms({"--headless"}), 0);
  Write("no-consent.json", "{}");
  EXPECT_EQ(consent_forms({"--ads", Path("no-consent.json")}), 0);
  fs::copy(fs::path(TOYBOX_SOURCE_DIR) / "content", dir_ / "content", fs::copy_options::recursive);
  fs::remove(dir_ / "content/ads/window.json");
  EXPECT_EQ(consent_forms({"--content", Path("content")}), 0);

  // A broken one is bad content: exit 2, naming the file.
  Write("content/ads/window.json", R"({"fill": 1})");
  const std::vector<std::string> broken = {"--seconds", "1", "--prefs=", "--content",
                                           Path("content")};
  EXPECT_EQ(Main(broken, program, out_, err_), kExitBadInput);
  EXPECT_EQ(err_.str().rfind("toybox: window ad settings: ", 0), 0u) << err_.str();
  EXPECT_NE(err_.str().find("window.json"), std::string::npos) << err_.str();
}

// A scene file is read when the scene is first needed: at start-up for the first scene,
// later for the others, and a broken one stops the run there with the same one line.
TEST_F(ToyboxProgram, UnknownComponentTypeExitsTwoWithOneLineNamingFileAndType) {
  fs::copy(fs::path(TOYBOX_SOURCE_DIR) / "content", dir_ / "content", fs::copy_options::recursive);
  Write("content/scenes/loading.json",
        R"({"objects": [{"name": "Bar", "components": [{"type": "NoSuchBar"}]}]})");
  const std::vector<std::vector<std::string>> runs = {
      // the broken scene is the first one
      {"--headless", "--frames", "1", "--scene", "loading", "--content", Path("content")},
      // the broken scene comes later: the slime scene's replay command loads it
      {"--headless", "--seconds", "2", "--scene", "SlimeAsmr", "--prefs=", "--content",
       Path("content"), "--script", Path("replay.json")},
  };
  Write("replay.json",
        R"([{"at": 0.5, "call": {"component": "slimeEnd", "command": "ReplayButton"}}])");
  for (const auto& args : runs) {
    EXPECT_EQ(Run(args), kExitBadInput) << args[3];
    const std::string err = err_.str();
    EXPECT_NE(err.find("scenes/loading.json"), std::string::npos) << err;
    EXPECT_NE(err.find("\"NoSuchBar\""), std::string::npos) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  }
  // A run that never needs the broken scene plays on.
  EXPECT_EQ(Run({"--headless", "--frames", "1", "--prefs=", "--content", Path("content")}), kExitOk)
      << err_.str();
}

TEST_F(ToyboxProgram, BadInputExitsTwo) {
  EXPECT_EQ(Run({"--frames", "x"}), kExitBadInput);
  const std::string usage_hint = err_.str();
  EXPECT_NE(usage_hint.find("--help"), std::string::npos) << usage_hint;
  EXPECT_EQ(std::count(usage_hint.begin(), usage_hint.end(), '\n'), 1) << usage_hint;

  EXPECT_EQ(Run({"--headless", "--frames", "1", "--scene", "Nowhere", "--prefs="}), kExitBadInput);
  EXPECT_NE(err_.str().find("Nowhere"), std::string::npos) << err_.str();

  Write("bad.json", R"([{"at": 1}])");
  EXPECT_EQ(Run({"--headless", "--frames", "1", "--script", Path("bad.json")}), kExitBadInput);
  EXPECT_NE(err_.str().find("step 1"), std::string::npos) << err_.str();

  // A step naming an object that is not there stops the run when it comes due.
  Write("missing.json", R"([{"at": 0.1, "tap": "NoSuchButton"}])");
  EXPECT_EQ(Run({"--headless", "--seconds", "1", "--prefs=", "--script", Path("missing.json")}),
            kExitBadInput);
  EXPECT_NE(err_.str().find("NoSuchButton"), std::string::npos) << err_.str();
}

TEST_F(ToyboxProgram, TapsReachButtonsByNameAndPointerStepsByPoint) {
  // A tap on the play button, then on mode selection a press, a slide and a release on
  // the back button, each aimed at its centre on screen.
  Write("script.json", R"([
    {"at": 0.5, "tap": "PlayButton"},
    {"at": 8, "down": "BackButton"},
    {"at": 8.1, "move": "BackButton"},
    {"at": 8.2, "up": "BackButton"}
  ])");
  ASSERT_EQ(Run({"--headless", "--scene", "MainMenu", "--seconds", "9", "--prefs=", "--script",
                 Path("script.json"), "--trace", Path("trace.jsonl")}),
            kExitOk)
      << err_.str();
  std::vector<std::string> names;
  for (const auto& s : Trace("trace.jsonl", "scene")) names.push_back(s["name"]);
  const std::vector<std::string> expected = {"MainMenu", "FakeLoading", "ModeSelection",
                                             "MainMenu"};
  EXPECT_EQ(names, expected);
}

TEST_F(ToyboxProgram, FrameLinesShowEveryFrameAndThePointerItUsed) {
  // A press, a slide and a release at points; with --trace-frames every frame ends with a
  // line saying where the pointer was and whether it was held.
  Write("script.json", R"([
    {"at": 0.2, "down": [100, 200]},
    {"at": 0.3, "move": [150, 250]},
    {"at": 0.4, "up": [150, 250]}
  ])");
  ASSERT_EQ(Run({"--headless", "--scene", "MainMenu", "--frames", "30", "--prefs=", "--script",
                 Path("script.json"), "--trace", Path("trace.jsonl"), "--trace-frames"}),
            kExitOk)
      << err_.str();
  const auto frames = Trace("trace.jsonl", "frame");
  ASSERT_EQ(frames.size(), 30u);
  int held_at_start = 0, held_after_slide = 0;
  for (std::size_t i = 0; i < frames.size(); ++i) {
    if (i > 0) {
      EXPECT_EQ(frames[i]["frame"].get<int>(), frames[i - 1]["frame"].get<int>() + 1);
    }
    if (!frames[i]["held"].get<bool>()) continue;
    const json& p = frames[i]["pointer"];
    held_at_start += p == json::array({100, 200});
    held_after_slide += p == json::array({150, 250});
  }
  EXPECT_EQ(held_at_start, 6);  // 0.2 s to 0.3 s at 60 frames a second
  EXPECT_EQ(held_after_slide, 6);
  EXPECT_FALSE(frames.back()["held"].get<bool>());

  // Without the option there are none.
  ASSERT_EQ(Run({"--headless", "--scene", "MainMenu", "--frames", "5", "--prefs=", "--trace",
                 Path("plain.jsonl")}),
            kExitOk);
  EXPECT_TRUE(Trace("plain.jsonl", "frame").empty());
}

// The computer hand's random draws in a short trading duel (the names of the items fetched,
// the player's first one included), from a window stand-in when `seed_source` is set.
std::vector<std::string> Draws(ToyboxProgram& test, const std::vector<std::string>& extra,
                               std::function<std::uint32_t()> seed_source = {}) {
  test.Write("draws.json", R"([{"at": 0.5, "tap": "ItemButton0"}, {"at": 2.2, "tap": "Add"},
    {"at": 4.2, "tap": "Add"}, {"at": 6.2, "tap": "Add"}, {"at": 8.2, "tap": "Add"}])");
  Program program;
  program.register_types = RegisterGame;
  if (seed_source) {
    program.seed_source = std::move(seed_source);
    program.front_end.run_windowed = [](runtime::Session& session) {
      std::string error;
      for (int i = 0; i < 600; ++i)
        if (!session.Frame(runtime::kDefaultStep, &error)) return kExitBadInput;
      return kExitOk;
    };
  }
  std::vector<std::string> args = {"--scene",
                                   "game",
                                   "--seconds",
                                   "10",
                                   "--prefs=",
                                   "--script",
                                   test.Path("draws.json"),
                                   "--trace-objects",
                                   "--trace",
                                   test.Path("draws.jsonl"),
                                   "--ads",
                                   test.Path("no-ads.json")};
  test.Write("no-ads.json", "{}");
  args.insert(args.end(), extra.begin(), extra.end());
  std::ostringstream out, err;
  EXPECT_EQ(Main(args, program, out, err), kExitOk) << err.str();
  std::vector<std::string> names;
  for (const json& l : test.Trace("draws.jsonl", "object")) {
    const std::string name = l["object"];
    if (l["active"] == true &&
        (name == "Candy" || name == "Marble" || name == "Robot" || name == "Teddy")) {
      names.push_back(name);
    }
  }
  return names;
}

// Each window launch seeds the random generator afresh (a child should not meet the same
// computer hand every time); headless runs without --seed repeat exactly; --seed wins.
TEST_F(ToyboxProgram, WindowLaunchesDrawDifferentlyHeadlessRunsAlike) {
  std::uint32_t next = 11;
  auto clock = [&next] { return next++; };
  const auto first = Draws(*this, {}, clock);
  const auto second = Draws(*this, {}, clock);
  ASSERT_GE(first.size(), 5u);
  EXPECT_NE(first, second);

  const auto headless = Draws(*this, {"--headless"});
  EXPECT_EQ(headless, Draws(*this, {"--headless"}));
  EXPECT_EQ(headless, Draws(*this, {"--headless", "--seed", "0"}));

  EXPECT_EQ(Draws(*this, {"--seed", "7"}, clock), Draws(*this, {"--headless", "--seed", "7"}));

  // The program's own clock seed differs from call to call, even within one clock tick.
  EXPECT_NE(SeedFromClock(), SeedFromClock());
}

// A script's relative screenshot paths land under --shots (made as needed); absolute ones
// are left as they are.
TEST_F(ToyboxProgram, ScreenshotsGoUnderTheShotsFolder) {
  const std::string absolute = Path("elsewhere.png");
  Write("shots.json", R"([{"at": 0.1, "screenshot": "a.png"},
    {"at": 0.2, "screenshot": "deeper/b.png"}, {"at": 0.3, "screenshot": ")" +
                          absolute + R"("}])");
  std::vector<std::string> written;
  Program program;
  program.register_types = RegisterGame;
  program.front_end.screenshot = [&written](tb::World&, const std::string& path, std::string*) {
    written.push_back(path);
    return true;
  };
  const std::string shots = Path("pictures");
  const std::vector<std::string> args = {"--headless", "--seconds",        "0.5",     "--prefs=",
                                         "--script",   Path("shots.json"), "--shots", shots};
  ASSERT_EQ(Main(args, program, out_, err_), kExitOk) << err_.str();
  EXPECT_EQ(written,
            (std::vector<std::string>{(fs::path(shots) / "a.png").string(),
                                      (fs::path(shots) / "deeper/b.png").string(), absolute}));
  EXPECT_TRUE(fs::is_directory(fs::path(shots) / "deeper"));
}

// Threads of this process still running: one that has ended but is not yet reaped shows as
// a zombie ("Z") or dead ("X") and counts as gone.
std::set<std::string> RunningThreads() {
  std::set<std::string> ids;
  for (const auto& task : fs::directory_iterator("/proc/self/task")) {
    std::ifstream stat(task.path() / "stat");
    std::string line;
    std::getline(stat, line);
    // "tid (name) S ...": the state follows the name's closing parenthesis.
    const auto close = line.rfind(')');
    if (close == std::string::npos || close + 2 >= line.size()) continue;
    if (line[close + 2] != 'Z' && line[close + 2] != 'X') ids.insert(task.path().filename());
  }
  return ids;
}

// However a run ends, none of its threads is still running when Main returns (the loading of
// libcurl ahead, the store's checkpoint worker, a scene read ahead, the analytics upload):
// the program's exit() would otherwise take the process down under them.
TEST_F(ToyboxProgram, EveryWayARunEndsLeavesNoThreadRunning) {
  Write("play.json", R"([{"at": 13, "call": {"component": "mainMenu", "command": "playBtn"}}])");
  Write("missing.json", R"([{"at": 0.5, "tap": "NoSuchObject"}])");
  // Nothing listens there: the upload thread tries and waits to try again.
  const std::string collector = "http://127.0.0.1:9/";
  const struct {
    const char* name;
    std::vector<std::string> args;
    int code;
  } cases[] = {
      // Past the frame that starts loading libcurl ahead, and ended straight after it.
      {"finished", {"--headless", "--frames", "11", "--prefs", Path("a.db")}, kExitOk},
      {"finished on a loading screen",
       {"--headless", "--seconds", "14", "--prefs", Path("b.db"), "--script", Path("play.json"),
        "--collector", collector},
       kExitOk},
      {"a script step with no object",
       {"--headless", "--seconds", "2", "--prefs", Path("c.db"), "--script", Path("missing.json"),
        "--collector", collector},
       kExitBadInput},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto before = RunningThreads();
    EXPECT_EQ(Run(c.args), c.code) << err_.str();
    EXPECT_EQ(RunningThreads(), before);
  }
}

TEST_F(ToyboxProgram, HelpPrintsUsageAndSucceeds) {
  EXPECT_EQ(Run({"--help"}), kExitOk);
  EXPECT_NE(out_.str().find("--trace-objects"), std::string::npos);
  EXPECT_NE(out_.str().find("--trace-frames"), std::string::npos);
}

}  // namespace
}  // namespace toybox::cli
