#include "app/fake_loading.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "ads/fake_ad_layer.h"
#include "app/trace_lines.h"
#include "frontend/render/arrival_notice.h"
#include "frontend/render/scene_renderer.h"
#include "support/content_root.h"
#include "support/not_built_ahead.h"
#include "support/test_world.h"

namespace toybox {
namespace {

using tb::testing::TestWorld;
using testing::AdCalls;
using testing::IndexOf;
using testing::LinesOf;

// Arrives at the loading screen with `target` stored under "sceneName" (absent if none).
void Arrive(TestWorld& t, const std::optional<std::string>& target, bool with_ads) {
  if (with_ads) testing::AddAdService(t.world);
  if (target) t.prefs.SetString("sceneName", *target);
  t.LoadContent("FakeLoading");
}

void RunUntilSceneChanges(TestWorld& t) {
  for (int i = 0; i < 1000 && t.world.active_scene_name() == "FakeLoading"; ++i) t.Frames(1);
}

TEST(FakeLoading, ShowsTheBannerOnArrivalAndHidesItBeforeLoading) {
  TestWorld t;
  Arrive(t, "ModeSelection", true);
  const auto shown = LinesOf(t.world, "adcall");
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0]["op"], "ShowMediumBanner");
  EXPECT_EQ(shown[0]["args"], nlohmann::ordered_json::array({6}));  // the centre
  EXPECT_FLOAT_EQ(testing::MusicVolume(t.world), 1.0f);

  RunUntilSceneChanges(t);
  EXPECT_EQ(t.world.active_scene_name(), "ModeSelection");
  EXPECT_EQ(AdCalls(t.world),
            (std::vector<std::string>{"ShowMediumBanner", "HideMediumBannerEvent"}));
  const int hide = IndexOf(t.world, "adcall", "op", "HideMediumBannerEvent");
  const int load = IndexOf(t.world, "scene", "name", "ModeSelection");
  ASSERT_GE(hide, 0);
  ASSERT_GE(load, 0);
  EXPECT_LT(hide, load);
  const auto& lines = t.world.trace().lines();
  EXPECT_NEAR(lines[hide]["t"].get<double>(), 0.85 / 0.15, 0.05);
  EXPECT_NEAR(lines[load]["t"].get<double>(), 1.0 / 0.15, 0.05);
}

// A first frame long enough to fill the bar at once: the banner goes first, then the load.
TEST(FakeLoading, SlowFirstFrameHidesThenLoadsInOneFrame) {
  TestWorld t;
  t.world.clock().max_delta = 10.0f;
  Arrive(t, "ModeSelection", true);
  t.world.Step(7.0f);
  EXPECT_EQ(t.world.active_scene_name(), "ModeSelection");
  const int hide = IndexOf(t.world, "adcall", "op", "HideMediumBannerEvent");
  const int load = IndexOf(t.world, "scene", "name", "ModeSelection");
  ASSERT_GE(hide, 0);
  ASSERT_GE(load, 0);
  EXPECT_LT(hide, load);
  const auto& lines = t.world.trace().lines();
  EXPECT_EQ(lines[hide]["frame"], 1);
  EXPECT_EQ(lines[load]["frame"], 1);
}

struct TargetCase {
  std::optional<std::string> stored;
  std::string opened;
  bool error_logged;
};

// A name that is not in the scene list would strand the player on a full bar: the screen
// reports it and opens the main menu instead.
TEST(FakeLoading, OpensTheStoredSceneOrTheMainMenuWhenThereIsNone) {
  const TargetCase cases[] = {
      {"BulbScene", "BulbScene", false},
      {std::nullopt, "MainMenu", true},
      {"", "MainMenu", true},
      {"NoSuchScene", "MainMenu", true},
      {"scenes/Splash", "MainMenu", true},
      {"modeselection", "MainMenu", true},  // names are case-sensitive
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored ? "\"" + *c.stored + "\"" : "absent");
    TestWorld t;
    std::vector<std::string> errors;
    t.world.log().AddSink([&](tb::LogLevel level, std::string_view text) {
      if (level == tb::LogLevel::Error) errors.emplace_back(text);
    });
    Arrive(t, c.stored, false);
    RunUntilSceneChanges(t);
    EXPECT_EQ(t.world.active_scene_name(), c.opened);
    EXPECT_EQ(testing::ScenesLoaded(t.world), (std::vector<std::string>{"FakeLoading", c.opened}));
    EXPECT_EQ(errors.size(), c.error_logged ? 1u : 0u);
    EXPECT_TRUE(AdCalls(t.world).empty()) << "no ad service, no ad steps";
  }
}

// From the loading screen into Gameplay and a second of it: the whole trace (objects as they
// become active too) and two pictures, one while the bar fills, one of Gameplay.
struct IntoGameplay {
  std::vector<std::string> trace;
  std::vector<std::uint32_t> loading, gameplay;
  std::size_t most_built_ahead = 0;
  int frames_reading = 0;  // frames that began with the read ahead under way
};

// `threads`: the read ahead goes to a worker thread; without, it is read a slice a frame on
// this one, as in the browser build.
IntoGameplay PlayIntoGameplay(bool build_ahead, bool threads = true) {
  IntoGameplay out;
  TestWorld t;
  testing::AddAdService(t.world);
  t.world.trace().SetObjects(true);
  t.prefs.SetString("sceneName", "Gameplay");
  std::string err;
  t.content = tb::Content::Load(std::string(TOYBOX_SOURCE_DIR) + "/content", t.registry, &err);
  if (!t.content) {
    ADD_FAILURE() << err;
    return out;
  }
  t.content->SetReadAheadOnThreads(threads);
  tb::testing::NotBuiltAhead at_load(*t.content);
  t.world.SetSceneSource(build_ahead ? static_cast<tb::SceneSource*>(t.content.get()) : &at_load);
  t.world.LoadSceneNow(t.world.ScenePosition("FakeLoading"));
  const int gameplay = t.world.ScenePosition("Gameplay");
  tb::frontend::SceneRenderer renderer;
  auto picture = [&] {
    tb::frontend::Framebuffer frame(t.world.screen().width, t.world.screen().height);
    renderer.Draw(t.world, frame);
    return frame.pixels();
  };
  for (int frame = 1; frame < 1000 && t.world.active_scene_position() != gameplay; ++frame) {
    if (t.content->ReadingAhead(gameplay)) ++out.frames_reading;
    // What a frame builds ahead must not hang on the reading thread's pace.
    while (threads && t.content->ReadingAhead(gameplay))
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    out.most_built_ahead = std::max(out.most_built_ahead, t.world.objects_built_ahead());
    if (frame == 200) out.loading = picture();
    t.Frames(1);
  }
  EXPECT_EQ(t.world.active_scene_position(), gameplay);
  t.Seconds(1.0);
  out.gameplay = picture();
  for (const auto& line : t.world.trace().lines()) out.trace.push_back(line.dump());
  return out;
}

// Gameplay built ahead while the bar fills (thousands of objects, most of them inactive
// boards) is neither drawn nor heard from before the load, and afterwards plays and draws
// to the pixel as when built in the load's frame.
TEST(FakeLoading, GameplayBuiltAheadPlaysAndDrawsAsOneBuiltAtTheLoad) {
  const IntoGameplay at_load = PlayIntoGameplay(false);
  const IntoGameplay ahead = PlayIntoGameplay(true);
  EXPECT_EQ(at_load.most_built_ahead, 0u);
  EXPECT_GT(ahead.most_built_ahead, 4000u);
  const auto differ = std::mismatch(ahead.trace.begin(), ahead.trace.end(), at_load.trace.begin(),
                                    at_load.trace.end());
  EXPECT_TRUE(differ.first == ahead.trace.end() && differ.second == at_load.trace.end())
      << "first difference: " << (differ.first != ahead.trace.end() ? *differ.first : "(end)")
      << " against " << (differ.second != at_load.trace.end() ? *differ.second : "(end)");
  const auto scene = std::find_if(at_load.trace.begin(), at_load.trace.end(), [](const auto& l) {
    return l.find(R"("kind":"scene","name":"Gameplay")") != std::string::npos;
  });
  EXPECT_GT(std::count_if(
                scene, at_load.trace.end(),
                [](const auto& l) { return l.find(R"("kind":"object")") != std::string::npos; }),
            10);
  EXPECT_TRUE(ahead.loading == at_load.loading) << "the loading screen draws as without Gameplay";
  EXPECT_TRUE(ahead.gameplay == at_load.gameplay) << "Gameplay draws as when built at the load";
  EXPECT_FALSE(ahead.gameplay == ahead.loading);
}

// Without threads the file is read a slice a frame while the bar fills, then built ahead, so
// the load only adopts it; the run is the same to the last trace line and pixel.
TEST(FakeLoading, GameplayReadInSlicesWithoutThreadsPlaysAsOneBuiltAtTheLoad) {
  const IntoGameplay at_load = PlayIntoGameplay(false);
  const IntoGameplay sliced = PlayIntoGameplay(true, false);
  EXPECT_GT(sliced.frames_reading, 20) << "read over many frames, not in one";
  EXPECT_GT(sliced.most_built_ahead, 4000u) << "read in time to be built ahead too";
  EXPECT_TRUE(sliced.trace == at_load.trace);
  EXPECT_TRUE(sliced.loading == at_load.loading);
  EXPECT_TRUE(sliced.gameplay == at_load.gameplay);
}

// Keeps nothing: the loading screen's frames only need to pass, as they do on a screen.
class NoPicture final : public tb::frontend::DrawTarget {
 public:
  NoPicture(int w, int h) : w_(w), h_(h) {}
  int width() const override { return w_; }
  int height() const override { return h_; }
  void Clear(std::uint32_t) override {}
  void ClearDepth() override {}
  void Quad(const tb::frontend::ScreenQuad&, const tb::frontend::QuadStyle&) override {}
  void Triangles(std::span<const tb::frontend::ClipVertex>, std::span<const std::uint32_t>,
                 const tb::frontend::TriangleStyle&, bool, tb::frontend::DrawKey) override {}

 private:
  int w_, h_;
};

// While the bar fills, the toy built ahead gets its pictures (its user interface's and its
// sprites') and text made a little a frame, so that the frame that loads it makes almost none
// of them, and draws the very same picture.
TEST(FakeLoading, AToysPicturesAndTextAreMadeAheadWhileTheBarFills) {
  for (const char* scene : {"FruitCollecting", "SlimeAsmr", "game", "BaloonScene", "BulbScene"}) {
    SCOPED_TRACE(scene);
    TestWorld t;
    t.prefs.SetString("sceneName", scene);
    // The read ahead in slices on this thread: a worker's read could still be going when the
    // bar is full on a busy machine, and the toy would then be made at its load.
    std::string err;
    t.content = tb::Content::Load(std::string(TOYBOX_SOURCE_DIR) + "/content", t.registry, &err);
    ASSERT_TRUE(t.content) << err;
    t.content->SetReadAheadOnThreads(false);
    t.world.SetSceneSource(t.content.get());
    t.LoadContentScene("FakeLoading");
    tb::frontend::SceneRenderer ahead, plain;
    const int w = t.world.screen().width, h = t.world.screen().height;
    tb::frontend::Framebuffer a(w, h), b(w, h);
    NoPicture none(w, h);
    auto made = [](const tb::frontend::SceneRenderer& r) {
      return r.art().made() + r.text().runs_made();
    };
    std::size_t most_in_a_call = 0;
    while (t.world.active_scene_name() == "FakeLoading" && t.world.clock().frame < 1000) {
      const std::size_t before = made(ahead);
      ahead.PrepareAhead(t.world);
      most_in_a_call = std::max(most_in_a_call, made(ahead) - before);
      ahead.Draw(t.world, none);
      plain.Draw(t.world, none);
      t.Frames(1);
    }
    ASSERT_EQ(t.world.active_scene_name(), scene);
    const std::size_t ahead_before = made(ahead), plain_before = made(plain);
    ahead.Draw(t.world, a);
    plain.Draw(t.world, b);
    const std::size_t ahead_load = made(ahead) - ahead_before,
                      plain_load = made(plain) - plain_before;
    EXPECT_LE(most_in_a_call, 3u) << "one object's graphics a frame";
    EXPECT_GT(plain_load, 5u);
    EXPECT_LE(ahead_load * 4, plain_load)
        << ahead_load << " made at the load, against " << plain_load;
    EXPECT_TRUE(a.pixels() == b.pixels());
  }
}

const std::filesystem::path& Shipped() {
  static const std::filesystem::path shipped = std::string(TOYBOX_SOURCE_DIR) + "/content";
  return shipped;
}

// Arrives at the loading screen bound for `stored`, with a copy of the content whose
// Gameplay.json is still arriving (SlimeAsmr.json is marked so too, but is here).
void ArriveWithGameplayMissing(TestWorld& t, const tb::testing::ContentRoot& root,
                               const std::string& stored, bool threads) {
  std::filesystem::copy(
      Shipped(), root.dir(),
      std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
  std::filesystem::remove(root.dir() / "scenes/Gameplay.json");
  t.prefs.SetString("sceneName", stored);
  std::string err;
  t.content = tb::Content::Load(root.dir(), t.registry, &err);
  ASSERT_TRUE(t.content) << err;
  t.content->SetReadAheadOnThreads(threads);
  t.content->SetArriving({"scenes/Gameplay.json", "scenes/SlimeAsmr.json"});
  t.world.SetSceneSource(t.content.get());
  t.LoadContentScene("FakeLoading");
}

void GameplayArrives(TestWorld& t, const tb::testing::ContentRoot& root) {
  std::filesystem::copy_file(Shipped() / "scenes/Gameplay.json",
                             root.dir() / "scenes/Gameplay.json");
  t.content->FileArrived("scenes/Gameplay.json");
}

// A build may fetch the toys' scenes after it starts (the browser page does, after its first
// frame). A loading screen bound for a scene whose file is not here yet keeps going: the file
// is neither read as a broken one nor does the game stop, and the scene opens in the frame
// after it arrives. A scene that is here opens on time meanwhile.
TEST(FakeLoading, WaitsForASceneStillArrivingAndOpensItOnceItIsHere) {
  struct Case {
    const char* stored;
    bool threads;
    bool waits;
  };
  const Case cases[] = {
      {"Gameplay", true, true},
      {"Gameplay", false, true},
      {"BulbScene", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.stored) + (c.threads ? ", read ahead on a worker" : ", in slices"));
    const tb::testing::ContentRoot root("arriving");
    TestWorld t;
    ArriveWithGameplayMissing(t, root, c.stored, c.threads);

    t.Seconds(12.0);  // the bar is full at 6.7 s
    EXPECT_TRUE(t.world.content_error().empty()) << t.world.content_error();
    if (!c.waits) {
      EXPECT_EQ(testing::ScenesLoaded(t.world),
                (std::vector<std::string>{"FakeLoading", c.stored}));
      continue;
    }
    EXPECT_EQ(testing::ScenesLoaded(t.world), std::vector<std::string>{"FakeLoading"});
    EXPECT_EQ(std::count_if(t.world.log().lines().begin(), t.world.log().lines().end(),
                            [](const std::string& l) {
                              return l.find("\"Gameplay\" waits for its files") != l.npos;
                            }),
              1);
    const std::uint64_t frame = t.world.clock().frame;

    GameplayArrives(t, root);
    EXPECT_TRUE(t.content->Arrived(t.world.ScenePosition("Gameplay")));
    EXPECT_FALSE(t.content->Arrived(t.world.ScenePosition("SlimeAsmr")));
    t.Frames(1);
    EXPECT_TRUE(t.world.content_error().empty()) << t.world.content_error();
    EXPECT_EQ(t.world.active_scene_name(), "Gameplay");
    EXPECT_EQ(t.world.clock().frame, frame + 1);
    EXPECT_GT(t.world.objects().size(), 4000u) << "the whole board";
  }
}

// The pixel of a screenshot at `p`, as RGBA.
std::array<int, 4> PixelAt(const std::vector<std::uint8_t>& rgba, int width, glm::vec2 p) {
  const std::size_t at = (static_cast<std::size_t>(p.y) * static_cast<std::size_t>(width) +
                          static_cast<std::size_t>(p.x)) *
                         4;
  return {rgba[at], rgba[at + 1], rgba[at + 2], rgba[at + 3]};
}

// A child whose toy has not arrived (the network lost on a first visit) sees, after a few
// seconds with the bar full, a picture over the loading screen that says "no network, still
// waiting" without words: a pale cloud with a red badge, and dots that light in turn. The rest
// of the loading screen is as it was, and the picture is gone in the frame the toy opens.
TEST(FakeLoading, AChildWaitingForAToyStillArrivingSeesTheWaitingPictureUntilItLands) {
  using tb::frontend::ArrivalNotice;
  const tb::testing::ContentRoot root("arriving");
  TestWorld t;
  ArriveWithGameplayMissing(t, root, "Gameplay", false);
  tb::frontend::SceneRenderer renderer;
  const int w = t.world.screen().width, h = t.world.screen().height;
  const tb::frontend::PixelRect r = ArrivalNotice::Rect(w, h);
  auto shot = [&] {
    tb::frontend::Framebuffer frame(w, h);
    renderer.Draw(t.world, frame);
    return frame.ToRgba(1);
  };
  auto is = [](std::array<int, 4> p, bool red, bool pale, bool yellow) {
    if (red) return p[0] > 200 && p[1] < 90 && p[2] < 90;
    if (pale) return p[0] > 200 && p[1] > 220 && p[2] > 240;
    if (yellow) return p[0] > 230 && p[1] > 180 && p[1] < 230 && p[2] < 100;
    return p[0] < 70 && p[1] < 70 && p[2] < 90;  // the panel
  };
  auto shows = [&](const std::vector<std::uint8_t>& rgba) {
    const glm::vec2 panel{static_cast<float>(r.x0) + 30.0f, static_cast<float>(r.y1) - 12.0f};
    const glm::vec2 edge{static_cast<float>(r.x0 + r.x1) / 2, static_cast<float>(r.y0) + 1.0f};
    // The badge's red, below the middle of its white cross.
    const glm::vec2 badge =
        ArrivalNotice::BadgeCentre(r) + glm::vec2(0.0f, static_cast<float>(r.x1 - r.x0) * 0.056f);
    return is(PixelAt(rgba, w, badge), true, false, false) &&
           is(PixelAt(rgba, w, ArrivalNotice::CloudCentre(r)), false, true, false) &&
           is(PixelAt(rgba, w, edge), false, false, true) &&
           is(PixelAt(rgba, w, panel), false, false, false);
  };
  auto lit_dot = [&](const std::vector<std::uint8_t>& rgba) {
    int lit = -1, count = 0;
    for (int dot = 0; dot < 3; ++dot) {
      if (is(PixelAt(rgba, w, ArrivalNotice::DotCentre(r, dot)), false, false, true)) {
        lit = dot;
        ++count;
      }
    }
    return count == 1 ? lit : -1;
  };
  // The bar of the loading screen, below the picture.
  auto bar = [&](const std::vector<std::uint8_t>& rgba) {
    const std::size_t from = static_cast<std::size_t>(r.y1 + 8) * static_cast<std::size_t>(w) * 4;
    return std::vector<std::uint8_t>(rgba.begin() + static_cast<std::ptrdiff_t>(from), rgba.end());
  };

  t.Seconds(8.0);  // the bar is full at 6.7 s: a second of waiting
  ASSERT_GT(t.world.arrival_wait(), 0.5);
  ASSERT_LT(t.world.arrival_wait(), ArrivalNotice::kShowAfter);
  const auto early = shot();
  EXPECT_FALSE(shows(early)) << "a short wait shows nothing";

  t.Seconds(ArrivalNotice::kShowAfter);
  const auto waiting = shot();
  ASSERT_TRUE(shows(waiting));
  EXPECT_TRUE(bar(waiting) == bar(early)) << "the loading screen's bar as it was";
  const int first = lit_dot(waiting);
  ASSERT_GE(first, 0);
  t.Seconds(ArrivalNotice::kDotTime);
  const auto later = shot();
  EXPECT_TRUE(shows(later));
  EXPECT_EQ(lit_dot(later), (first + 1) % 3) << "the next dot lights";
  if (const char* dir = std::getenv("TOYBOX_SCREENS_DIR")) {  // to look at it
    tb::frontend::Framebuffer frame(w, h);
    renderer.Draw(t.world, frame);
    std::string err;
    EXPECT_TRUE(tb::frontend::WritePng(frame, std::string(dir) + "/arrival_wait.png", &err)) << err;
  }

  GameplayArrives(t, root);
  t.Frames(1);
  ASSERT_EQ(t.world.active_scene_name(), "Gameplay");
  EXPECT_EQ(t.world.arrival_wait(), 0.0);
  EXPECT_FALSE(shows(shot())) << "gone once the toy is here";
}

}  // namespace
}  // namespace toybox
