// The repository's content/, read and checked once per test run and shared by the tests
// that start worlds on it (the "Gameplay" scene alone is large).
#pragma once

#include <memory>
#include <stdexcept>
#include <string>

#include "engine/content.h"
#include "engine/registry.h"
#include "engine/world.h"
#include "register_game.h"

namespace tb::testing {

struct SharedContent {
  ComponentRegistry registry;  // the content's component types point into this one
  std::unique_ptr<Content> content;
  std::string error;
};

inline SharedContent& Shared() {
  static SharedContent* shared = [] {
    auto* s = new SharedContent;
    toybox::RegisterGame(s->registry);
    s->content = Content::Load(std::string(TOYBOX_SOURCE_DIR) + "/content", s->registry, &s->error);
    return s;
  }();
  return *shared;
}

// Points the world at the shared content and loads the named scene at once.
inline void StartOnSharedContent(World& world, const std::string& scene) {
  SharedContent& shared = Shared();
  if (!shared.content) throw std::runtime_error(shared.error);
  world.SetRegistry(&shared.registry);
  world.SetSceneSource(shared.content.get());
  const int position = world.ScenePosition(scene);
  if (position < 0) throw std::runtime_error("no scene " + scene);
  world.LoadSceneNow(position);
}

}  // namespace tb::testing
