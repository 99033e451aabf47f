// The slime scene as the content builds it: variants, end-screen commands, squish sound.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "ads/fake_ad_layer.h"
#include "app/flow_helpers.h"
#include "app/trace_lines.h"
#include "engine/camera.h"
#include "engine/object.h"
#include "engine/physics.h"
#include "engine/render.h"
#include "ads/placement/show_ad.h"
#include "modes/slime/mesh_deformer.h"
#include "modes/slime/slime_end.h"
#include "modes/slime/slime_play_sound.h"
#include "support/test_world.h"

namespace toybox {
namespace {

using tb::testing::TestWorld;
using testing::Click;
using testing::LinesOf;

// Each instance owns a fresh world, so no test inherits another's variant, log or prefs. One frame
// runs after loading before the controller is looked up. The lookup may yield null, which the
// first test checks; the helpers below dereference it unguarded.
struct SlimeScene {
  SlimeScene() {
    t.LoadContent("SlimeAsmr");
    t.Frames(1);
    controller = t.world.FindObjectOfType<slimeEnd>();
  }
  // Which variants are active, by index of allSlimes.
  std::vector<bool> Shown() const {
    std::vector<bool> out;
    for (const auto& s : controller->allSlimes) out.push_back(s->active_self());
    return out;
  }
  // Looks the slime up by name among active objects only, so it must be the variant now shown.
  glm::vec2 ScreenOf(const std::string& slime) {
    const glm::vec3 p =
        tb::Camera::Main(t.world)->WorldToScreenPoint(t.world.Find(slime)->transform().position());
    return {p.x, p.y};
  }
  TestWorld t;
  slimeEnd* controller = nullptr;
};

TEST(SlimeScene, FourSmoothVariantsOfDistinctColourWithAButtonEach) {
  SlimeScene s;
  ASSERT_NE(s.controller, nullptr);
  ASSERT_EQ(s.controller->allSlimes.size(), 4u);
  EXPECT_EQ(s.Shown(), (std::vector<bool>{true, false, false, false}));
  // Equal colours collapse in the set, so it ends up as large as the list only if no two variants
  // share one. Alpha is left out, so variants differing in alpha alone would count as the same.
  std::set<std::vector<float>> colours;
  for (std::size_t id = 0; id < s.controller->allSlimes.size(); ++id) {
    tb::GameObject* slime = s.controller->allSlimes[id].get();
    ASSERT_NE(slime, nullptr);
    SCOPED_TRACE(slime->name());
    const tb::Mesh* mesh = slime->GetComponent<tb::MeshFilter>()->shared_mesh();
    ASSERT_NE(mesh, nullptr);
    EXPECT_GE(mesh->vertices.size(), 2000u);
    EXPECT_NE(slime->GetComponent<MeshDeformer>(), nullptr);
    EXPECT_NE(slime->GetComponent<tb::Collider>(), nullptr);
    EXPECT_TRUE(slime->GetComponent<slimePlaySound>()->slimeSound);
    const tb::Material* m = slime->GetComponent<tb::MeshRenderer>()->material();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->shader(), "lit");
    const glm::vec4 c = m->color();
    colours.insert({c.x, c.y, c.z});
  }
  EXPECT_EQ(colours.size(), s.controller->allSlimes.size());
  // The fourth variant's button is the rewarded offer's reward: hidden until it is due.
  EXPECT_EQ(s.t.world.Find("VariantSunset"), nullptr);
  // Calls the reward callback directly, so no ad has to play. Until the next frame has run, the
  // fourth button cannot be relied on to be there for the loop below.
  s.t.world.Find("WatchAdButton")->GetComponent<showAD>()->rewardDone();
  s.t.Frames(1);  // handed over as the game runs on
  // The variant buttons, in order, each show their own slime only.
  const char* buttons[] = {"VariantLime", "VariantBubblegum", "VariantGalaxy", "VariantSunset"};
  for (std::size_t id = 0; id < 4; ++id) {
    Click(s.t.world, buttons[id]);
    // Comparing the whole list also catches a variant left on by the previous click: for id 2 it
    // must read {false, false, true, false}.
    std::vector<bool> expected(s.controller->allSlimes.size(), false);
    expected[id] = true;
    EXPECT_EQ(s.Shown(), expected) << buttons[id];
  }
}

TEST(SlimeScene, ChangeTexturesShowsOneVariantAndIgnoresAnIdOutsideTheList) {
  SlimeScene s;
  // The rows run in order on one scene, so each builds on the one before: 4 and -1 must leave
  // variant 3 showing from the third row, and the closing 0 proves that valid IDs still work after
  // refused ones.
  const struct {
    std::int32_t id;
    std::vector<bool> shown;
    bool logs;
  } cases[] = {
      {1, {false, true, false, false}, false},
      {1, {false, true, false, false}, false},  // same ID again
      {3, {false, false, false, true}, false},
      {4, {false, false, false, true}, true},  // past the end
      {-1, {false, false, false, true}, true},
      {0, {true, false, false, false}, false},
  };
  for (const auto& c : cases) {
    // The log accumulates over the rows, so only its growth counts. The check works both ways: a
    // valid ID must add no line.
    const std::size_t logged = s.t.world.log().lines().size();
    s.controller->changeTextures(c.id);
    EXPECT_EQ(s.Shown(), c.shown) << c.id;
    EXPECT_EQ(s.t.world.log().lines().size() > logged, c.logs) << c.id;
  }
}

TEST(SlimeScene, EndScreenButtons) {
  const struct {
    const char* button;
    std::vector<std::string> urls;
    std::vector<std::string> prefs;
    const char* scene;
  } cases[] = {
      {"ReplayButton", {}, {}, "loading"},
      {"RateUsButton", {"market://details?id=com.toybox.fidget"}, {}, "SlimeAsmr"},
      {"MoreGamesButton", {"market://search?q=pub:Toybox"}, {}, "SlimeAsmr"},
      {"PrivacyButton", {"https://toybox.example/privacy"}, {}, "SlimeAsmr"},
      {"HomeButton", {}, {"showAds=5", "sceneName=ModeSelection"}, "FakeLoading"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.button);
    // A new scene for each button, because some of them leave it.
    SlimeScene s;
    // Created after loading, so that only writes from the click onwards are compared, in order.
    testing::PrefsWrites writes(s.t.prefs);
    Click(s.t.world, c.button);
    // A scene change asked for by the click needs this frame before the active name shows it.
    s.t.Frames(1);
    std::vector<std::string> urls;
    for (const auto& l : LinesOf(s.t.world, "url")) urls.push_back(l["address"]);
    EXPECT_EQ(urls, c.urls);
    EXPECT_EQ(writes.writes, c.prefs);
    EXPECT_EQ(s.t.world.active_scene_name(), c.scene);
  }
}

TEST(SlimeScene, TurnsTheMusicDownOnlyWhenAnAdServiceIsAlive) {
  {
    TestWorld t;
    // Added before the content loads, so the service is already alive when the scene starts.
    testing::AddAdService(t.world);
    t.LoadContent("SlimeAsmr");
    t.Frames(1);
    EXPECT_FLOAT_EQ(testing::MusicVolume(t.world), 0.2f);
  }
  TestWorld t;
  t.LoadContent("SlimeAsmr");
  t.Frames(1);
  EXPECT_EQ(Handler::Find(t.world), nullptr);
  // The message is evaluated only when the check fails, so front() is never called on an empty
  // log.
  EXPECT_TRUE(t.world.log().lines().empty()) << t.world.log().lines().front();
}

TEST(SlimeScene, SquishPlaysOnPressAndStopsOnReleaseEvenOffTheSlime) {
  SlimeScene s;
  s.t.world.input().PushDown({20.0f, 700.0f});  // beside the slime: no sound
  s.t.Frames(5);
  s.t.world.input().PushUp({20.0f, 700.0f});
  s.t.Frames(1);
  EXPECT_TRUE(LinesOf(s.t.world, "sound").empty());

  s.t.world.input().PushDown(s.ScreenOf("SlimeLime"));
  s.t.Frames(20);
  auto* deformer = s.t.world.Find("SlimeLime")->GetComponent<MeshDeformer>();
  float dent = 0.0f;
  for (std::size_t i = 0; i < deformer->vertex_count(); ++i)
    dent =
        std::max(dent, glm::length(deformer->displaced_vertex(i) - deformer->original_vertex(i)));
  EXPECT_GT(dent, 0.02f) << "the held finger dents the shown slime";
  // The finger leaves the slime before it lifts, so the stop cannot depend on the release point
  // being over it.
  s.t.world.input().PushMove({20.0f, 1200.0f});
  s.t.Frames(2);
  s.t.world.input().PushUp({20.0f, 1200.0f});
  s.t.Frames(1);
  const auto sounds = LinesOf(s.t.world, "sound");
  // Counts the whole test: one play despite 20 held frames, one stop, and nothing from the earlier
  // press beside the slime. It must assert, since both entries are indexed below.
  ASSERT_EQ(sounds.size(), 2u);
  EXPECT_EQ(sounds[0]["op"], "play");
  EXPECT_EQ(sounds[0]["source"], "SlimeLime");
  EXPECT_EQ(sounds[0]["clip"], "slimeSquish");
  EXPECT_EQ(sounds[1]["op"], "stop");
  EXPECT_EQ(sounds[1]["source"], "SlimeLime");
}

}  // namespace
}  // namespace toybox
