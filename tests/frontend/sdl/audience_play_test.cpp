// The three audiences played as the toybox program plays them headless with this front end
// (its presenter takes the script's presses, as the window takes a player's): what shows at
// launch, the consent form, the app-open ad, the banners a screen asks for, the tags on
// every ad request, and the parental gate before a link, for a general audience, children,
// and a mixed audience answered by a 7-year-old and by an adult.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "frontend/sdl/front_end.h"
#include "register_game.h"
#include "runtime/session.h"
#include "services/ads/ad_screen.h"
#include "services/audience/audience.h"
#include "services/audience/audience_screen.h"
#include "services/audience/parental_gate.h"
#include "support/gate_answer.h"

namespace tb::frontend::audience_play {
namespace {

namespace fs = std::filesystem;
namespace runtime = toybox::runtime;
using nlohmann::ordered_json;

constexpr double kStep = 1.0 / 60.0;
const std::string kContent = std::string(TOYBOX_SOURCE_DIR) + "/content";

class AudiencePlay : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("toybox-audience-" + std::to_string(::getpid()) + "-" +
            std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    session_.reset();
    fs::remove_all(dir_);
  }

  // A headless session from the splash with the sandbox settings (the consent form asked,
  // ads that close themselves), on a preferences file of the test's own.
  void Open(const std::string& audience, const std::string& prefs = "prefs.db",
            const std::string& scene = "") {
    session_.reset();
    time_ = 0;
    runtime::Options o;
    o.headless = true;
    o.content = kContent;
    o.scene = scene;
    o.ads = kContent + "/ads/sandbox.json";
    o.prefs = (dir_ / prefs).string();
    o.audience = audience;
    runtime::Session::Setup setup;
    setup.register_types = toybox::RegisterGame;
    setup.screenshot = front_.screenshot;
    setup.overlay = front_.overlay;
    std::string error;
    session_ = runtime::Session::Open(o, runtime::Script{}, setup, &error);
    ASSERT_TRUE(session_) << error;
    session_->world().trace().KeepLines(true);
    ASSERT_TRUE(session_->Start(&error)) << error;
  }

  void Frame() {
    std::string error;
    ASSERT_TRUE(session_->Frame(kStep, &error)) << error;
    time_ += kStep;
  }
  void PlayFor(double seconds) {
    const double end = time_ + seconds;
    while (time_ + kStep / 2 < end) Frame();
  }
  // Plays until `done` (at most `limit` seconds more); false when it never came.
  template <class F>
  bool PlayUntil(F done, double limit = 40) {
    const double end = time_ + limit;
    while (!done()) {
      if (time_ > end) return false;
      Frame();
    }
    return true;
  }
  // A tap as the script (and so the front end's presenter) gives it, then a few frames.
  void Tap(const std::string& target) { TapAt("\"" + target + "\""); }
  // `target` as the script writes it: a quoted name or a point [x, y].
  void TapAt(const std::string& target) {
    std::string error;
    auto steps = runtime::ParseScript(R"([{"at": 0, "tap": )" + target + R"(}])", &error);
    ASSERT_TRUE(steps) << error;
    session_->Queue(std::move(*steps));
    PlayFor(0.1);
  }
  void Call(const std::string& component, const std::string& command) {
    std::string error;
    auto steps = runtime::ParseScript(R"([{"at": 0, "call": {"component": ")" + component +
                                          R"(", "command": ")" + command + R"("}}])",
                                      &error);
    ASSERT_TRUE(steps) << error;
    session_->Queue(std::move(*steps));
    PlayFor(0.1);
  }
  void Type(const std::string& prefix, int n) {
    for (char c : std::to_string(n)) Tap(prefix + "Key" + c);
  }

  World& world() { return session_->world(); }
  const std::vector<ordered_json>& lines() { return world().trace().lines(); }
  audience::AudienceScreen& overlay() { return audience::Screen(world()); }
  bool Covered() {
    const ads::AdScreen& s = ads::Screen(world());
    return s.full_screen.has_value() || s.consent.has_value() || world().paused();
  }
  int Count(const std::function<bool(const ordered_json&)>& match) {
    int n = 0;
    for (const auto& l : lines()) n += match(l) ? 1 : 0;
    return n;
  }
  int AdCalls(const std::string& op) {
    return Count([&](const ordered_json& l) { return l["kind"] == "adcall" && l["op"] == op; });
  }

  // The main menu with nothing over it, and the time of its arrival.
  void ReachQuietMainMenu() {
    ASSERT_TRUE(PlayUntil([&] { return world().active_scene_name() == "MainMenu"; }));
    // An app-open ad, where one shows, comes and closes itself within 6 s.
    PlayFor(6.5);
    ASSERT_FALSE(Covered());
  }

  fs::path dir_;
  runtime::FrontEnd front_ = toybox::frontend::MakeFrontEnd();
  std::unique_ptr<runtime::Session> session_;
  double time_ = 0;
};

TEST_F(AudiencePlay, EachAudienceGetsItsTreatment) {
  struct Case {
    const char* audience;
    int age;  // typed on the age screen (mixed only)
    bool families;
  };
  const Case cases[] = {
      {"general", 0, false},
      {"children", 0, true},
      {"mixed", 7, true},
      {"mixed", 35, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.audience) + " " + std::to_string(c.age));
    Open(c.audience, std::string(c.audience) + std::to_string(c.age) + ".db");
    Frame();
    const bool mixed = std::string(c.audience) == "mixed";
    // At launch: the age screen for a mixed audience only, over the splash going on behind.
    ASSERT_EQ(overlay().shown.has_value(), mixed);
    if (mixed) {
      PlayFor(1.5);
      EXPECT_EQ(world().active_scene_name(), "Splash");
      EXPECT_EQ(Count([](const ordered_json& l) { return l["kind"] == "ad"; }), 0)
          << "no request (not even the consent update) before the answer";
      TapAt("[30, 1240]");  // beside the panel: nothing
      Type("Age", c.age);
      Tap("AgeOk");
      ASSERT_FALSE(overlay().shown);
      EXPECT_EQ(world().prefs().GetInt(audience::kAgeAnswerKey, -1), c.families ? 1 : 0);
    }
    const auto& first = lines().front();
    EXPECT_EQ(first["kind"], "audience");
    EXPECT_EQ(first["audience"], c.audience);
    EXPECT_EQ(Count([&](const ordered_json& l) {
                return l["kind"] == "audience" && l["families"] == c.families;
              }),
              1);

    ReachQuietMainMenu();
    // The consent form and the app-open ad: the general treatment only.
    EXPECT_EQ(Count([](const ordered_json& l) {
                return l["kind"] == "ad" && l["step"] == "form_show";
              }) > 0,
              !c.families);
    EXPECT_EQ(Count([](const ordered_json& l) {
                return l["kind"] == "ad" && l["format"] == "app_open";
              }) > 0,
              !c.families);
    EXPECT_EQ(Count([](const ordered_json& l) {
                return l["kind"] == "ad" && l["format"] == "app_open" && l["step"] == "show";
              }),
              c.families ? 0 : 1);

    // A link: at once for the general treatment, behind the gate for the families one.
    const std::size_t before = lines().size();
    Tap("RateButton");
    auto urls = [&] { return Count([](const ordered_json& l) { return l["kind"] == "url"; }); };
    if (!c.families) {
      EXPECT_EQ(urls(), 1);
      EXPECT_FALSE(overlay().shown);
    } else {
      EXPECT_EQ(urls(), 0);
      ASSERT_TRUE(overlay().shown);
      ASSERT_EQ(lines().size() > before, true);
      // The gate's first moments take no press (the touch guard's half second).
      Tap("GateKey1");
      EXPECT_TRUE(overlay().shown->entry.empty());
      EXPECT_EQ(Count([](const ordered_json& l) {
                  return l["kind"] == "ad" && l["step"] == "touch_ignored" &&
                         l["format"] == "parental_gate";
                }),
                1);
      PlayFor(0.5);
      const std::string question = overlay().shown->question;
      Type("Gate", testing::SolveGate(question) == 10 ? 11 : 10);
      Tap("GateOk");
      EXPECT_EQ(urls(), 0) << "a wrong answer opens nothing";
      ASSERT_TRUE(overlay().shown);
      EXPECT_NE(overlay().shown->question, "");
      Type("Gate", testing::SolveGate(overlay().shown->question));
      Tap("GateOk");
      EXPECT_EQ(urls(), 1);
      EXPECT_FALSE(overlay().shown);
      // The more-games page asks again; closing the gate opens nothing.
      Tap("MoreGamesButton");
      PlayFor(0.5);
      Tap("GateClose");
      EXPECT_EQ(urls(), 1);
    }

    // Mode selection: two small banners asked for, or one.
    Call("mainMenu", "playBtn");
    ASSERT_TRUE(PlayUntil([&] { return world().active_scene_name() == "ModeSelection"; }));
    PlayFor(1);
    EXPECT_GE(AdCalls("Show_SmallBanner1"), 1);
    EXPECT_EQ(AdCalls("Show_SmallBanner2") > 0, !c.families);

    // Every request was tagged for who plays; every link opened past a passed gate.
    int loads = 0;
    std::string last_gate;
    for (const auto& l : lines()) {
      if (l["kind"] == "gate") last_gate = l["step"];
      if (l["kind"] == "url" && c.families) {
        EXPECT_EQ(last_gate, "passed");
        last_gate.clear();
      }
      if (l["kind"] != "ad" || l["step"] != "load") continue;
      ++loads;
      EXPECT_EQ(l["child_directed"], c.families) << l.dump();
      EXPECT_EQ(l["under_age_of_consent"], c.families) << l.dump();
    }
    EXPECT_GE(loads, 5);
  }
}

TEST_F(AudiencePlay, TheSlimeScreensLinksEachAskAGrownUpFirst) {
  Open("children", "slime.db", "SlimeAsmr");
  PlayFor(1);
  for (const char* link : {"RateUsButton", "moreGames", "privacyPolicy"}) {
    SCOPED_TRACE(link);
    const std::size_t before = lines().size();
    Call("slimeEnd", link);
    ASSERT_TRUE(overlay().shown);
    EXPECT_EQ(overlay().shown->kind, audience::AudienceScreen::Kind::Gate);
    EXPECT_EQ(lines()[before]["kind"], "gate");
    PlayFor(0.5);
    Tap("GateClose");
    EXPECT_FALSE(overlay().shown);
  }
  EXPECT_EQ(Count([](const ordered_json& l) { return l["kind"] == "url"; }), 0);
  EXPECT_EQ(
      Count([](const ordered_json& l) { return l["kind"] == "gate" && l["step"] == "closed"; }), 3);
}

TEST_F(AudiencePlay, AMixedAudienceIsAskedOncePerPreferencesFile) {
  Open("mixed");
  PlayFor(1);
  Type("Age", 9);
  Tap("AgeOk");
  ASSERT_FALSE(overlay().shown);
  Open("mixed");  // the same file: answered
  Frame();
  EXPECT_FALSE(overlay().shown);
  EXPECT_TRUE(audience::Families(world()));
  EXPECT_EQ(lines().front()["families"], true);
  // No hold: the consent update leaves in the first frame, tagged under age.
  EXPECT_EQ(Count([](const ordered_json& l) { return l["kind"] == "ad" && l["step"] == "update"; }),
            1);
  Open("mixed", "other.db");  // another file: asked again
  Frame();
  EXPECT_TRUE(overlay().shown);
}

TEST_F(AudiencePlay, AScreenshotShowsTheScreensOverTheGame) {
  Open("mixed");
  PlayFor(0.6);
  Type("Age", 42);
  const std::string age = (dir_ / "age.png").string();
  std::string error;
  ASSERT_TRUE(front_.screenshot(world(), age, &error)) << error;
  EXPECT_TRUE(fs::file_size(age) > 1000);
}

}  // namespace
}  // namespace tb::frontend::audience_play
