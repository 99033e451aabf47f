// A world for tests: the game's component registry, in-memory prefs, a kept trace (and kept
// log lines, not printed), a fixed frame step, and optionally the repository's content.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/content.h"
#include "engine/engine_components.h"
#include "engine/registry.h"
#include "engine/ui.h"
#include "engine/world.h"
#include "register_game.h"

namespace tb::testing {

class TestWorld {
 public:
  static constexpr float kStep = 1.0f / 60.0f;

  explicit TestWorld(std::uint32_t seed = 1) : TestWorld(World::Config{seed}) {}
  explicit TestWorld(World::Config config) : world(config) {
    toybox::RegisterGame(registry);
    world.SetRegistry(&registry);
    world.SetPrefs(&prefs);
    world.SetSystem(&system);
    system.SetTrace(&world.trace());
    world.log().SetStderr(false);
    world.log().KeepLines(true);
    world.trace().KeepLines(true);
    InstallUi(world);
    InstallEngine(world);
  }

  // Loads the repository's content/ and starts at the named scene.
  void LoadContent(const std::string& start_scene) {
    std::string err;
    content = Content::Load(std::string(TOYBOX_SOURCE_DIR) + "/content", registry, &err);
    ASSERT_TRUE(content) << err;
    world.SetSceneSource(content.get());
    LoadContentScene(start_scene);
  }

  // Starts at the named scene of the content set already.
  void LoadContentScene(const std::string& start_scene) {
    const int position = world.ScenePosition(start_scene);
    ASSERT_GE(position, 0) << start_scene;
    world.LoadSceneNow(position);
  }

  void Frames(int n) {
    for (int i = 0; i < n; ++i) world.Step(kStep);
  }
  void Seconds(double s) { Frames(static_cast<int>(s / kStep + 0.5)); }

  ComponentRegistry registry;
  MemoryPrefsStore store;
  Prefs prefs{store};
  HeadlessSystem system;
  World world;
  std::unique_ptr<Content> content;
};

}  // namespace tb::testing
