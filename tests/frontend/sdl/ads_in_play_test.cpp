// The sandbox's ads in a run wired as the toybox program wires it with this front end:
// headless screenshots show them over the scene, and presses that land on them (a script's
// taps, the window's clicks) are taken by the ad presenter and never reach the game, while
// presses beside them do.
#include <SDL_events.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <glm/common.hpp>
#include <glm/vec3.hpp>
#include <nlohmann/json.hpp>
#include <sstream>

#include "engine/input.h"
#include "frontend/render/ad_presenter.h"
#include "frontend/sdl/front_end.h"
#include "frontend/sdl/input_mapper.h"
#include "register_game.h"
#include "runtime/pointer_route.h"
#include "runtime/session.h"
#include "services/ads/ad_screen.h"
#include "services/http/image_decoder.h"
#include "support/test_world.h"

namespace tb::frontend {
namespace {

namespace fs = std::filesystem;
namespace runtime = toybox::runtime;

constexpr double kStep = 1.0 / 60.0;
const std::string kContent = std::string(TOYBOX_SOURCE_DIR) + "/content";

class AdsInPlay : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("toybox-ads-in-play-" + std::to_string(::getpid()) + "-" +
            std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string Path(const std::string& name) const { return (dir_ / name).string(); }

  // A headless session from the start scene with these ad settings and script.
  void Open(const std::string& ads, const std::string& script_text) {
    runtime::Options o;
    o.headless = true;
    o.content = kContent;
    o.ads = ads;
    std::string error;
    auto script = runtime::ParseScript(script_text, &error);
    ASSERT_TRUE(script) << error;
    runtime::Session::Setup setup;
    setup.register_types = toybox::RegisterGame;
    setup.screenshot = front_.screenshot;
    setup.overlay = front_.overlay;
    session_ = runtime::Session::Open(o, std::move(*script), setup, &error);
    ASSERT_TRUE(session_) << error;
    session_->world().trace().KeepLines(true);
    session_->Start();
  }

  // Plays fixed frames until real time `t`: a step "at" t has run, and the world has seen it.
  void PlayTo(double t) {
    while (time_ + kStep / 2 < t) {
      std::string error;
      ASSERT_TRUE(session_->Frame(kStep, &error)) << error;
      time_ += kStep;
    }
  }

  // Plays fixed frames until the trace has an "ad" line of this format and step (at most
  // `limit` seconds more); answers its real time.
  double PlayUntilStep(const std::string& format, const std::string& step, double limit = 60) {
    const double end = time_ + limit;
    while (time_ < end) {
      for (const auto& l : world().trace().lines())
        if (l["kind"] == "ad" && l["format"] == format && l["step"] == step)
          return l["t"].get<double>();
      std::string error;
      EXPECT_TRUE(session_->Frame(kStep, &error)) << error;
      time_ += kStep;
    }
    ADD_FAILURE() << "no " << format << " " << step << " within " << limit << " s";
    return time_;
  }
  // Steps from now on, their "at" counted from now.
  void Queue(const std::string& text) {
    std::string error;
    auto more = runtime::ParseScript(text, &error);
    ASSERT_TRUE(more) << error;
    session_->Queue(std::move(*more));
  }
  // Through the menus to a toy, by the buttons' commands: the main menu once its app-open
  // ad has gone, mode selection, the loading screen.
  void GoToToy(const std::string& command, const std::string& scene) {
    Open("", R"([
      {"at": 12.5, "call": {"component": "mainMenu", "command": "playBtn"}},
      {"at": 19.5, "call": {"component": "ModeManager", "command": ")" +
                 command + R"("}}
    ])");
    PlayTo(27);
    ASSERT_EQ(world().active_scene_name(), scene);
  }

  World& world() { return session_->world(); }
  ads::AdScreen& screen() { return ads::Screen(world()); }
  int AdSteps(const std::string& format, const std::string& step) {
    int n = 0;
    for (const auto& l : world().trace().lines())
      if (l["kind"] == "ad" && l["format"] == format && l["step"] == step) ++n;
    return n;
  }

  fs::path dir_;
  runtime::FrontEnd front_ = toybox::frontend::MakeFrontEnd();
  std::unique_ptr<runtime::Session> session_;
  double time_ = 0;
};

glm::ivec3 Rgb(const HttpImage& image, int x, int y) {
  const std::size_t i = (static_cast<std::size_t>(y) * image.width + x) * 4;
  return {image.rgba[i], image.rgba[i + 1], image.rgba[i + 2]};
}

void ExpectColour(const HttpImage& image, int x, int y, glm::ivec3 want) {
  const glm::ivec3 got = Rgb(image, x, y);
  const glm::ivec3 d = glm::abs(got - want);
  EXPECT_LE(d.x + d.y + d.z, 6) << "at " << x << "," << y << ": " << got.x << " " << got.y << " "
                                << got.z;
}

TEST_F(AdsInPlay, HeadlessScreenshotShowsTheLoadingScreensMediumBanner) {
  // The splash stands still under the consent form until it answers itself (0.6 s to
  // 5.6 s), so the main menu comes at about 12.4 s, under the app-open ad until about
  // 17.4 s. Play at 18 s; the loading screen lasts until about 24.7 s.
  Open(kContent + "/ads/sandbox.json", R"([
    {"at": 18, "call": {"component": "mainMenu", "command": "playBtn"}},
    {"at": 23, "screenshot": ")" + Path("loading.png") +
                                           R"("}
  ])");
  PlayTo(23);
  ASSERT_EQ(world().active_scene_name(), "FakeLoading");
  ASSERT_FALSE(screen().full_screen);
  ASSERT_EQ(screen().banners.size(), 1u);
  const PixelRect r = AdPresenter::BannerRect(screen().banners[0], 720, 1280);
  EXPECT_EQ(r.x1 - r.x0, 600);  // 300 x 250 on a 360-wide phone, at 720 pixels
  EXPECT_EQ(r.y1 - r.y0, 500);

  std::ifstream in(Path("loading.png"), std::ios::binary);
  ASSERT_TRUE(in) << "no screenshot written";
  std::stringstream bytes;
  bytes << in.rdbuf();
  std::string error;
  auto image = DecodeImage(bytes.str(), 720, 1280, &error);
  ASSERT_TRUE(image) << error;
  ASSERT_EQ(image->width, 720);
  const int mid = (r.y0 + r.y1) / 2;
  ExpectColour(*image, r.x0 + 1, mid, {38, 115, 217});        // the blue border
  ExpectColour(*image, r.x0 + 8, r.y0 + 8, {237, 237, 245});  // a filled test ad
  ExpectColour(*image, r.x1 - 8, r.y1 - 8, {237, 237, 245});
  // Beside it the loading screen shows through.
  const glm::ivec3 beside = Rgb(*image, r.x0 - 10, mid);
  EXPECT_NE(beside, Rgb(*image, r.x0 + 8, r.y0 + 8));
  EXPECT_NE(beside, Rgb(*image, r.x0 + 1, mid));
}

TEST_F(AdsInPlay, ScriptTapsCloseFullScreenAdsAndStayFromTheGameWhileBesideABannerTheyPass) {
  // Ads that wait for the player, with a short countdown.
  std::ofstream(Path("ads.json")) << R"({"auto_close": false, "full_screen_seconds": 1})";
  const PixelRect close = AdPresenter::CloseRect(720, 1280);
  // Built with a stream: g++ -O3 misreads "literal" + std::string as an overflowing copy.
  std::ostringstream point;
  point << "[" << (close.x0 + close.x1) / 2 << ", " << (close.y0 + close.y1) / 2 << "]";
  const std::string x = point.str();
  Open(Path("ads.json"), R"([
    {"at": 7.6, "tap": )" + x +
                             R"(},
    {"at": 9, "tap": )" + x + R"(},
    {"at": 9.5, "call": {"component": "mainMenu", "command": "playBtn"}},
    {"at": 11, "tap": [360, 100]},
    {"at": 12, "tap": [360, 640]},
    {"at": 17, "call": {"object": "AdsLayer", "component": "AdmobAdsManager",
                        "command": "LoadInterstitialAd"}},
    {"at": 18, "call": {"object": "AdsLayer", "component": "AdmobAdsManager",
                        "command": "ShowInterstitialAd"}},
    {"at": 18.5, "tap": )" + x +
                             R"(},
    {"at": 19.5, "tap": )" + x +
                             R"(}
  ])");
  Input& input = world().input();

  // The app-open ad over the first main menu: a tap on its control in its first half
  // second is dropped, one after its countdown closes it (on release, a frame later); either
  // way the menu under it gets no press.
  PlayTo(7.6);
  ASSERT_EQ(world().active_scene_name(), "MainMenu");
  ASSERT_TRUE(screen().full_screen);
  EXPECT_EQ(screen().full_screen->format, "app_open");
  EXPECT_FALSE(input.held());
  EXPECT_EQ(AdSteps("app_open", "touch_ignored"), 1);
  PlayTo(9.1);
  EXPECT_FALSE(screen().full_screen);
  EXPECT_EQ(AdSteps("app_open", "closed"), 1);
  EXPECT_FALSE(input.held());
  EXPECT_EQ(AdSteps("app_open", "clicked"), 0);  // the control, not the ad's body

  // The loading screen's medium banner: a press beside it reaches the game, one on it not.
  PlayTo(11);
  ASSERT_EQ(world().active_scene_name(), "FakeLoading");
  ASSERT_EQ(screen().banners.size(), 1u);
  EXPECT_TRUE(input.held());
  PlayTo(12);
  EXPECT_FALSE(input.held());

  // The interstitial on mode selection closes by its control once the countdown is over.
  PlayTo(18.5);
  ASSERT_EQ(world().active_scene_name(), "ModeSelection");
  ASSERT_TRUE(screen().full_screen);
  EXPECT_EQ(screen().full_screen->format, "interstitial");
  EXPECT_FALSE(input.held());
  PlayTo(19.6);
  EXPECT_FALSE(screen().full_screen);
  EXPECT_EQ(AdSteps("interstitial", "closed"), 1);
  EXPECT_FALSE(input.held());
  PlayTo(20);
  EXPECT_EQ(world().active_scene_name(), "ModeSelection");
}

// A child's finger does not stop because an ad came up: a swipe or a pump under way as an
// interstitial opens, and a tap in the ad's first half second, never count as a click on it;
// a tap after that, meant for the ad, does.
TEST_F(AdsInPlay, AFingerAlreadyMovingWhenAnInterstitialOpensNeverClicksIt) {
  // Fruit: a swipe across the screen; the interstitial opens in the middle of it.
  GoToToy("FruitModeOpn", "FruitCollecting");
  Queue(R"([
    {"at": 0, "call": {"object": "AdsLayer", "component": "AdmobAdsManager",
                       "command": "LoadInterstitialAd"}},
    {"at": 2, "drag": {"from": [100, 700], "to": [620, 640], "seconds": 0.6}},
    {"at": 2.3, "call": {"object": "AdsLayer", "component": "AdmobAdsManager",
                         "command": "ShowInterstitialAd"}},
    {"at": 2.7, "tap": [360, 900]},
    {"at": 3.8, "tap": [360, 900]}
  ])");
  const double opened = PlayUntilStep("interstitial", "opened");
  PlayTo(opened + 1.2);
  EXPECT_EQ(AdSteps("interstitial", "clicked"), 0);
  EXPECT_EQ(AdSteps("interstitial", "touch_ignored"), 2);  // the swipe, the early tap
  PlayTo(opened + 1.7);
  EXPECT_EQ(AdSteps("interstitial", "clicked"), 1);  // the tap meant for the ad
  EXPECT_EQ(AdSteps("interstitial", "touch_ignored"), 2);
}

TEST_F(AdsInPlay, PumpingOnAsBalloonFivesInterstitialOpensNeverClicksIt) {
  // Balloons: the demo's pumping up to the fifth balloon, whose way is paved with the
  // 3-second overlay; the interstitial it asked for opens as the overlay closes, while the
  // child works the pump again.
  GoToToy("balloonModeOpn", "BaloonScene");
  std::ifstream demo(kContent + "/demo/balloon.json");
  const auto steps = nlohmann::json::parse(demo);
  nlohmann::json before_five = nlohmann::json::array();
  for (const auto& step : steps)
    if (step["at"].get<double>() < 25) before_five.push_back(step);
  Queue(before_five.dump());
  PlayUntilStep("interstitial", "load");  // the overlay opens: the ad shows 3 s later
  Queue(R"([
    {"at": 2.5, "drag": {"from": "Pump", "to": [360, 1100], "seconds": 0.7}},
    {"at": 3.35, "tap": "Pump"},
    {"at": 4.5, "tap": [360, 900]}
  ])");
  const double opened = PlayUntilStep("interstitial", "opened");
  PlayTo(opened + 1.0);
  EXPECT_EQ(AdSteps("interstitial", "clicked"), 0);
  EXPECT_EQ(AdSteps("interstitial", "touch_ignored"), 2);  // the stroke, the quick tap
  PlayTo(opened + 1.7);
  EXPECT_EQ(AdSteps("interstitial", "clicked"), 1);
}

// Start-up does not wait for the consent form: with the sandbox's settings the form is up
// from about 0.6 s to 5.6 s, and still the ad layer starts at about 4.4 s and the main menu
// comes at about 7.35 s, as without the form.
TEST_F(AdsInPlay, StartUpGoesOnUnderTheConsentForm) {
  Open(kContent + "/ads/sandbox.json", "[]");
  PlayTo(8);
  double form = -1, answered = -1, initializing = -1, menu = -1;
  for (const auto& l : world().trace().lines()) {
    const double t = l["t"].get<double>();
    if (l["kind"] == "ad" && l["step"] == "form_show" && form < 0) form = t;
    if (l["kind"] == "ad" && l["step"] == "answered" && answered < 0) answered = t;
    if (l["kind"] == "event" && l["name"] == "AdmobInitializing" && initializing < 0)
      initializing = t;
    if (l["kind"] == "scene" && l["name"] == "MainMenu" && menu < 0) menu = t;
  }
  ASSERT_GE(form, 0);
  EXPECT_LT(form, 1.0);
  EXPECT_GT(answered, 5.0);
  EXPECT_NEAR(initializing, 4.4, 0.1);
  EXPECT_LT(form, initializing);
  EXPECT_NEAR(menu, 7.35, 0.05);
}

// A rewarded load that fails, then an offline spell of 4 s over its retry: the retry is kept,
// and the rewarded video is asked for again within the backoff's cap once the network is back.
TEST_F(AdsInPlay, TheRewardedRetryOutlastsAnOfflineSpell) {
  // No app-open ad: it would pause the game (and the retry's game-time wait) over the spell.
  std::ofstream(Path("ads.json"))
      << R"({"units": {"sandbox-test/rewarded": {"fill": 0}, "sandbox-test-app_open": {"fill": 0}}})";
  Open(Path("ads.json"), R"([
    {"at": 5.5, "offline": true},
    {"at": 9.5, "offline": false}
  ])");
  PlayTo(9.5 + 64);
  std::vector<double> loads;
  double failed = -1;
  for (const auto& l : world().trace().lines()) {
    if (l["kind"] != "ad" || l["format"] != "rewarded") continue;
    if (l["step"] == "load") loads.push_back(l["t"].get<double>());
    if (l["step"] == "failed" && failed < 0) failed = l["t"].get<double>();
  }
  ASSERT_GE(failed, 0);
  EXPECT_LT(failed, 5.5);  // the first load failed before the spell
  int during = 0, after = 0;
  for (double t : loads) {
    during += t > 5.5 && t < 9.5;
    after += t >= 9.5;
  }
  EXPECT_EQ(during, 0) << "nothing is asked for offline";
  EXPECT_GE(after, 1) << "the retry came back with the network";
}

// An ad object of the scene by name, shown or not.
GameObject* AnyNamed(World& world, const std::string& name) {
  for (GameObject* o : world.objects())
    if (o && o->name() == name) return o;
  return nullptr;
}

// The golden friend of pop-it's level-complete screen is given when the rewarded ad is over,
// not as it opens (when the video's reward falls due).
TEST_F(AdsInPlay, TheGoldenFriendComesOnlyAfterTheRewardedAdCloses) {
  GoToToy("popitMode", "Gameplay");
  Queue(R"([
    {"at": 0.2, "call": {"component": "GameManager", "command": "onComplete"}},
    {"at": 1.5, "tap": "RewardOffer"}
  ])");
  const double opened = PlayUntilStep("rewarded", "opened");
  GameObject* buddy = AnyNamed(world(), "GoldenBuddy");
  ASSERT_NE(buddy, nullptr);
  EXPECT_FALSE(buddy->active_self());
  PlayTo(opened + 2);
  EXPECT_FALSE(buddy->active_self()) << "not under the ad";
  const double closed = PlayUntilStep("rewarded", "closed");
  EXPECT_FALSE(buddy->active_self());
  PlayTo(closed + 0.1);
  EXPECT_TRUE(buddy->active_in_hierarchy());
  // Its sound comes with it, after the close.
  double sound = -1;
  for (const auto& l : world().trace().lines())
    if (l["kind"] == "sound" && l["clip"] == "sfx_reward") sound = l["t"].get<double>();
  EXPECT_GT(sound, closed);
}

// The trading lose panel's way out is the home hand-off: through the loading screen to mode
// selection, where the interstitial owed shows.
TEST_F(AdsInPlay, TheTradingLosePanelLeadsHomeThroughTheLoadingScreen) {
  GoToToy("tradingMode", "game");
  std::ifstream demo(kContent + "/demo/trading-lose.json");
  Queue(nlohmann::json::parse(demo).dump());
  PlayTo(time_ + 12);
  GameObject* button = AnyNamed(world(), "LoseMenuButton");
  ASSERT_NE(button, nullptr);
  ASSERT_TRUE(button->active_in_hierarchy()) << "the duel was not lost";
  const std::size_t from = world().trace().lines().size();
  Queue(R"([{"at": 0, "tap": "LoseMenuButton"}])");
  const double opened = PlayUntilStep("interstitial", "opened", 20);
  EXPECT_EQ(world().active_scene_name(), "ModeSelection");
  std::vector<std::string> scenes;
  const auto& lines = world().trace().lines();
  for (std::size_t i = from; i < lines.size(); ++i)
    if (lines[i]["kind"] == "scene") scenes.push_back(lines[i]["name"]);
  EXPECT_EQ(scenes, (std::vector<std::string>{"FakeLoading", "ModeSelection"}));
  EXPECT_GT(opened, time_ - 5);
}

// "Remove ads" on the main menu keeps the small banners away from every later scene.
TEST_F(AdsInPlay, AfterRemoveAdsNoLaterSceneShowsTheSmallBanners) {
  Open("", R"([
    {"at": 12.5, "call": {"component": "mainMenu", "command": "removeAds"}},
    {"at": 13, "call": {"component": "mainMenu", "command": "playBtn"}},
    {"at": 20, "call": {"component": "ModeManager", "command": "FruitModeOpn"}},
    {"at": 30, "call": {"component": "FruitCollecting", "command": "HomeButton"}}
  ])");
  PlayTo(45);
  std::vector<std::string> scenes;
  int shows = 0;
  for (const auto& l : world().trace().lines()) {
    if (l["kind"] == "scene") scenes.push_back(l["name"]);
    if (l["kind"] == "adcall" && l["op"].get<std::string>().rfind("Show_SmallBanner", 0) == 0)
      ++shows;
  }
  EXPECT_EQ(scenes, (std::vector<std::string>{"Splash", "MainMenu", "FakeLoading", "ModeSelection",
                                              "FakeLoading", "FruitCollecting", "FakeLoading",
                                              "ModeSelection"}));
  EXPECT_EQ(shows, 0);
}

SDL_Event Mouse(Uint32 type, int x, int y) {
  SDL_Event e{};
  e.type = type;
  e.button.button = SDL_BUTTON_LEFT;
  e.button.x = x;
  e.button.y = y;
  return e;
}

// An ad along the top of the screen that takes the presses landing on it.
class TopAd final : public runtime::Overlay {
 public:
  std::optional<runtime::Cover> CoverNow(World&) override { return std::nullopt; }
  std::uint64_t CoversShown(World&) override { return 0; }
  bool Press(World&, glm::vec2 p) override {
    offered.push_back(p);
    return p.y < 200;
  }
  void Release(World&, glm::vec2 p) override { released.push_back(p); }
  std::vector<glm::vec2> offered, released;
};

// The window's clicks take the same route, in logical pixels through the letterbox.
TEST(AdsInPlayWindow, ClicksOnAnAdStayFromTheGameUntilLetGo) {
  testing::TestWorld t;
  Input& input = t.world.input();
  InputMapper mapper;
  auto ad = std::make_shared<TopAd>();
  mapper.SetOverlay(ad);
  // A wide 1280 x 640 window: the picture is 360 wide in the middle, at half size.
  const Letterbox box = FitLetterbox(720, 1280, {1280, 640}, {1280, 640});
  EXPECT_TRUE(mapper.Handle(Mouse(SDL_MOUSEBUTTONDOWN, 640, 50), t.world, box));
  t.Frames(1);
  EXPECT_FALSE(input.held());
  ASSERT_EQ(ad->offered.size(), 1u);
  EXPECT_EQ(ad->offered[0], glm::vec2(360, 100));
  SDL_Event move{};
  move.type = SDL_MOUSEMOTION;
  move.motion.x = 640;
  move.motion.y = 400;
  mapper.Handle(move, t.world, box);  // sliding off the ad does not hand the press over
  t.Frames(1);
  EXPECT_FALSE(input.held());
  mapper.Handle(Mouse(SDL_MOUSEBUTTONUP, 640, 400), t.world, box);
  t.Frames(1);
  EXPECT_FALSE(input.released_this_frame());
  ASSERT_EQ(ad->released.size(), 1u);  // the ad hears its own press let go, off itself
  EXPECT_EQ(ad->released[0], glm::vec2(360, 800));

  EXPECT_TRUE(mapper.Handle(Mouse(SDL_MOUSEBUTTONDOWN, 640, 400), t.world, box));
  t.Frames(1);
  EXPECT_TRUE(input.held());
  EXPECT_EQ(input.position(), glm::vec2(360, 800));
  mapper.Handle(Mouse(SDL_MOUSEBUTTONUP, 640, 400), t.world, box);
  t.Frames(1);
  EXPECT_FALSE(input.held());
  EXPECT_EQ(ad->offered.size(), 2u);
  EXPECT_EQ(ad->released.size(), 1u);
}

}  // namespace
}  // namespace tb::frontend
