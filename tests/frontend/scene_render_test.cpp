// Every scene of the content draws as a picture a player can make out: not one flat colour,
// and no two scenes alike. With TOYBOX_SHOT_DIR set, the pictures are written there too, at
// half size (that is how docs/screenshots/ is made).
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <set>

#include "frontend/scene_renderer.h"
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
  const char* dir = std::getenv("TOYBOX_SHOT_DIR");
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
      EXPECT_TRUE(WritePng(frame, std::string(dir) + "/" + name + ".png", &err, 2)) << err;
    }
  }
}

}  // namespace
}  // namespace tb::frontend
