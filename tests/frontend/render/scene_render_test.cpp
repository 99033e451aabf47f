// Every scene of the content draws as a picture a player can make out: not one flat colour,
// and no two scenes alike. With TOYBOX_SHOT_DIR set, the pictures are written there too, at
// half size (that is how docs/screenshots/ is made).
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <set>
#include <string>

#include "frontend/render/scene_renderer.h"
#include "modes/popit/game_manager.h"
#include "support/shot_dir.h"
#include "support/test_world.h"

namespace tb::frontend {
namespace {

std::size_t DistinctColours(const Framebuffer& f) {
  std::set<std::uint32_t> seen;
  for (std::size_t i = 0; i < f.pixels().size(); i += 97) seen.insert(f.pixels()[i]);
  return seen.size();
}

TEST(SceneRender, EverySceneDrawsADistinctPicture) {
  testing::TestWorld probe;
  probe.LoadContent("Splash");
  const std::vector<std::string> scenes = probe.content->SceneNames();
  ASSERT_FALSE(scenes.empty());
  const auto dir = ::tb::testing::ShotDir();
  SceneRenderer renderer;
  EXPECT_TRUE(renderer.has_fonts());
  std::map<std::vector<std::uint32_t>, std::string> pictures;
  for (const std::string& name : scenes) {
    testing::TestWorld t;
    t.LoadContent(name);
    t.Seconds(1.0);
    Framebuffer frame(t.world.screen().width, t.world.screen().height);
    renderer.Draw(t.world, frame);
    EXPECT_GT(DistinctColours(frame), 3u) << name << " looks blank";
    auto [it, fresh] = pictures.emplace(frame.pixels(), name);
    EXPECT_TRUE(fresh) << name << " draws the same picture as " << it->second;
    if (dir) {
      std::string err;
      EXPECT_TRUE(WritePng(frame, *dir + "/" + name + ".png", &err, 2)) << err;
    }
  }
}

// A mesh at rest replays the spans it drew before instead of drawing them again: frame after
// frame, while a finger drags across toys that move, pop and squash, and others stay still,
// the pictures are exactly those of a renderer that draws everything afresh.
TEST(SceneRender, RetainedMeshesDrawWhatAFreshDrawWould) {
  struct Case {
    std::string scene;
    int popit_board;  // >= 0: straight to that board's pop-it view
  };
  const Case cases[] = {{"Gameplay", -1},  {"Gameplay", 0},         {"game", -1},
                        {"SlimeAsmr", -1}, {"FruitCollecting", -1}, {"BaloonScene", -1}};
  SceneRenderer retaining, fresh;
  fresh.SetRetainMeshes(false);
  std::size_t replayed = 0;
  for (const Case& c : cases) {
    testing::TestWorld t;
    if (c.popit_board >= 0) {
      t.prefs.SetInt("Fidget", c.popit_board);
      t.prefs.SetInt("Tutorial", 2);
    }
    t.LoadContent(c.scene);
    t.Frames(1);
    if (c.popit_board >= 0) {
      toybox::GameManager* game = toybox::GameManager::instance(t.world);
      ASSERT_NE(game, nullptr);
      game->setColor(0);
    }
    t.Seconds(0.5);
    Framebuffer a(t.world.screen().width, t.world.screen().height);
    Framebuffer b(t.world.screen().width, t.world.screen().height);
    for (int frame = 0; frame < 40; ++frame) {
      // Still for a few frames, then a finger down, across and up, then still again.
      const glm::vec2 at{200.0f + 8.0f * static_cast<float>(frame), 330.0f + 3.0f * frame};
      if (frame == 6) t.world.input().PushDown(at);
      if (frame > 6 && frame < 24) t.world.input().PushMove(at);
      if (frame == 24) t.world.input().PushUp(at);
      t.Frames(1);
      retaining.Draw(t.world, a);
      fresh.Draw(t.world, b);
      replayed += retaining.software().replayed();
      ASSERT_EQ(a.pixels(), b.pixels()) << c.scene << " " << c.popit_board << ", frame " << frame;
    }
  }
  EXPECT_GT(replayed, 100u);  // the still meshes did replay
}

// A renderer that has prepared a scene (its pictures and text made beforehand, as a window
// does while it opens) draws the very picture a renderer that has not would.
TEST(SceneRender, APreparedRendererDrawsWhatAFreshOneWould) {
  for (const char* scene : {"Splash", "MainMenu", "ModeSelection"}) {
    SCOPED_TRACE(scene);
    testing::TestWorld t;
    t.LoadContent(scene);
    t.Frames(1);
    SceneRenderer prepared, fresh;
    prepared.Prepare(t.world);
    Framebuffer a(t.world.screen().width, t.world.screen().height);
    Framebuffer b(t.world.screen().width, t.world.screen().height);
    prepared.Draw(t.world, a);
    fresh.Draw(t.world, b);
    EXPECT_GT(DistinctColours(a), 3u);
    EXPECT_TRUE(a.pixels() == b.pixels());
  }
}

}  // namespace
}  // namespace tb::frontend
