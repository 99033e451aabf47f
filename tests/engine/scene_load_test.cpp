/*
 * Checks when a world swaps scenes: a load asked for during Update waits for the end of the frame,
 * and a request for an unknown scene changes nothing. TwoScenes parses two one-object scenes
 * against the registry and builds them on demand, and the Loader in the first asks for the second.
 * Loader reports through a static journal, so each test registers Loader before constructing
 * TwoScenes and sets the journal before a scene is loaded.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/content.h"
#include "engine/registry.h"
#include "support/test_world.h"

namespace {

using tb::testing::TestWorld;

// Records when it runs, and asks for a load from inside Update.
class Loader : public tb::Component {
 public:
  // The strings must match the type and field names in the scene text below.
  static void Register(tb::ComponentRegistry& r) {
    r.Add<Loader>("Loader").Field("target", &Loader::target);
  }
  std::string target;
  // Static because the scene loader creates the components, leaving the test no instance to
  // configure. The callbacks dereference it unchecked.
  static inline std::vector<std::string>* journal = nullptr;

 protected:
  void Created() override { journal->push_back("created " + object().name()); }
  void Update() override {
    if (!target.empty()) {
      world().LoadScene(target);
      journal->push_back("asked " + target);
      // Cleared last, since the call and the journal line still read it; left set, it would ask
      // again on a later Update.
      target.clear();
    }
  }
  void Destroyed() override { journal->push_back("destroyed " + object().name()); }
};

// Two scenes built straight from descriptions; "Keep" survives loads.
class TwoScenes : public tb::SceneSource {
 public:
  explicit TwoScenes(const tb::ComponentRegistry& r) {
    for (const char* text : {
             R"({"objects": [{"name": "A", "components": [{"type": "Loader", "fields": {"target": "B"}}]}]})",
             R"({"objects": [{"name": "B", "components": [{"type": "Loader"}]}]})"}) {
      std::string err;
      auto d = tb::ParseSceneFile(text, "test.json", r, nullptr, &err);
      EXPECT_TRUE(d) << err;
      scenes_.push_back(*d);
    }
  }
  const std::vector<std::string>& SceneNames() const override { return names_; }
  // The position indexes scenes_ and must mean the same in names_: 0 is A, 1 is B.
  void Instantiate(tb::World& w, int position) override {
    tb::BuildObjects(w, scenes_[static_cast<std::size_t>(position)], nullptr);
  }
  tb::GameObject* InstantiateTemplate(tb::World&, std::string_view, tb::GameObject*,
                                      const std::function<void(tb::GameObject&)>&) override {
    return nullptr;
  }

 private:
  std::vector<std::string> names_{"A", "B"};
  std::vector<tb::SceneDesc> scenes_;
};

TEST(SceneLoad, HappensAtFrameEndAndKeepsMarkedRoots) {
  TestWorld t;
  Loader::Register(t.registry);
  std::vector<std::string> journal;
  Loader::journal = &journal;
  TwoScenes scenes(t.registry);
  t.world.SetSceneSource(&scenes);
  auto& keep = t.world.CreateObject("Keep");
  t.world.KeepAcrossScenes(keep);
  tb::ObjectRef keep_ref(&keep);
  // Takes effect at once: the name is checked before a frame has run.
  t.world.LoadSceneNow(0);
  EXPECT_EQ(t.world.active_scene_name(), "A");
  t.Frames(1);
  // Asked during Update; A is destroyed and B created only after the frame's callbacks.
  EXPECT_EQ(journal, (std::vector<std::string>{"created A", "asked B", "destroyed A", "created B"}));
  EXPECT_EQ(t.world.active_scene_name(), "B");
  EXPECT_EQ(t.world.active_scene_position(), 1);
  EXPECT_TRUE(keep_ref);
  EXPECT_EQ(t.world.Find("A"), nullptr);
  ASSERT_NE(t.world.Find("B"), nullptr);
  // The trace names each scene as it loads.
  std::vector<std::string> loaded;
  for (const auto& line : t.world.trace().lines()) {
    if (line["kind"] == "scene") loaded.push_back(line["name"].get<std::string>());
  }
  EXPECT_EQ(loaded, (std::vector<std::string>{"A", "B"}));
}

TEST(SceneLoad, UnknownNameLogsAndStays) {
  TestWorld t;
  Loader::Register(t.registry);
  std::vector<std::string> journal;
  Loader::journal = &journal;
  TwoScenes scenes(t.registry);
  t.world.SetSceneSource(&scenes);
  // B's Loader has no target, so the scene itself asks for no load.
  t.world.LoadSceneNow(1);
  t.world.LoadScene("Nowhere");
  // Only positions 0 and 1 exist. Each bad request leaves one log line, hence two.
  t.world.LoadScene(7);
  t.Frames(1);
  EXPECT_EQ(t.world.active_scene_name(), "B");
  ASSERT_EQ(t.world.log().lines().size(), 2u);
  EXPECT_NE(t.world.log().lines()[0].find("Nowhere"), std::string::npos);
}

}  // namespace
