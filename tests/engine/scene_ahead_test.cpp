// A scene built ahead while a loading screen fills its bar: unseen and uncalled until the
// load, which then plays exactly as if the scene had been built at that moment.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/assets.h"
#include "engine/content.h"
#include "engine/registry.h"
#include "engine/render.h"
#include "engine/ui.h"
#include "support/content_root.h"
#include "support/not_built_ahead.h"
#include "support/test_world.h"

namespace {

using tb::testing::ContentRoot;
using tb::testing::TestWorld;
using Journal = std::vector<std::string>;

// Writes its lifecycle calls into the journal, under its label; on creation, also how many
// of the objects it names are alive and which probe its peer is.
class AheadProbe : public tb::Component {
 public:
  static constexpr const char* kTypeName = "AheadProbe";
  static void Register(tb::ComponentRegistry& r) {
    r.Add<AheadProbe>(kTypeName)
        .Field("label", &AheadProbe::label)
        .Field("others", &AheadProbe::others)
        .Field("peer", &AheadProbe::peer)
        .Field("ahead", &AheadProbe::ahead);
  }
  std::string label;
  std::string ahead;  // a scene to read ahead on creation, as a loading screen does
  std::vector<tb::ObjectRef> others;
  tb::Ref<AheadProbe> peer;
  static inline Journal* journal = nullptr;

 protected:
  void Created() override {
    std::string what = "created";
    if (!others.empty()) {
      std::size_t alive = 0;
      for (const auto& o : others) alive += o ? 1 : 0;
      what += " " + std::to_string(alive) + "/" + std::to_string(others.size()) + " alive";
    }
    if (peer) what += " peer " + peer->label;
    Note(what);
    if (!ahead.empty()) world().ReadSceneAhead(ahead);
  }
  void Enabled() override { Note("enabled"); }
  void Start() override { Note("start"); }
  void Update() override { Note("update"); }
  void Disabled() override { Note("disabled"); }
  void Destroyed() override { Note("destroyed"); }

 private:
  void Note(const std::string& what) {
    if (journal) journal->push_back(label + " " + what);
  }
};

// "Next" has 5 objects and 6 components: 17 steps to build (an object, a component, a
// component's fields each).
constexpr const char* kNext = R"({"objects": [
  {"name": "Manager", "tag": "Boss", "components": [{"type": "AheadProbe",
    "fields": {"label": "manager", "others": ["A", "Hidden", "B"], "peer": "B"}}]},
  {"name": "A", "tag": "Piece", "components": [{"type": "AheadProbe", "fields": {"label": "a"}}],
   "children": [{"name": "A1", "tag": "Piece", "components": [
     {"type": "AheadProbe", "fields": {"label": "a1"}},
     {"type": "AheadProbe", "enabled": false, "fields": {"label": "a1 off"}}]}]},
  {"name": "Hidden", "tag": "Piece", "active": false,
   "components": [{"type": "AheadProbe", "fields": {"label": "hidden"}}]},
  {"name": "B", "components": [{"type": "AheadProbe", "fields": {"label": "b"}}]}]})";
constexpr std::size_t kNextObjects = 5;

// A loading screen, the scene it leads to, another one, and a scene of assets and rectangles.
class AheadScenes {
 public:
  AheadScenes() : root_("ahead-scenes") {
    root_.Write("build.json", R"({"scenes": ["Loading", "Next", "Other", "Painted", "Hint"]})");
    root_.Write("assets.json", R"({"meshes": {"cube": {"shape": "box", "size": [1, 1, 1]}},
        "materials": {"paint": {"shader": "unlit", "colors": {"_Color": [1, 0, 0, 1]}}},
        "sprites": {"dot": {"shape": "circle", "size": [8, 8]}}})");
    root_.Write("scenes/Loading.json",
                R"({"objects": [{"name": "Bar", "components": [
                    {"type": "AheadProbe", "fields": {"label": "bar"}}]}]})");
    root_.Write("scenes/Next.json", kNext);
    root_.Write("scenes/Hint.json",
                R"({"objects": [{"name": "Hinter", "components": [
                    {"type": "AheadProbe", "fields": {"label": "hinter", "ahead": "Next"}}]}]})");
    root_.Write("scenes/Other.json",
                R"({"objects": [{"name": "Elsewhere", "components": [
                    {"type": "AheadProbe", "fields": {"label": "elsewhere"}}]}]})");
    root_.Write("scenes/Painted.json", R"({"objects": [
        {"name": "Box", "components": [{"type": "MeshFilter", "fields": {"mesh": "cube"}},
          {"type": "MeshRenderer", "fields": {"materials": ["paint"]}}]},
        {"name": "Dot", "components": [{"type": "SpriteRenderer", "fields": {"sprite": "dot"}}]},
        {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
          {"name": "Corner", "components": [{"type": "RectTransform", "fields": {
            "anchorMin": [1, 1], "anchorMax": [1, 1], "anchoredPosition": [-10, -20]}}]}]}]})");
  }

  // A world on this content (or, with `build_ahead` false, on the content with builds
  // ahead passed over: the scene is read ahead and built at its load), started on "Loading"
  // and past its first frame (a scene's first frame builds nothing ahead).
  std::unique_ptr<TestWorld> Start(bool build_ahead, std::size_t steps = 512) {
    tb::World::Config config;
    config.seed = 1;
    config.build_ahead_steps = steps;
    auto t = std::make_unique<TestWorld>(config);
    AheadProbe::Register(t->registry);
    std::string err;
    t->content = tb::Content::Load(root_.dir(), t->registry, &err);
    EXPECT_TRUE(t->content) << err;
    passed_over_ = std::make_unique<tb::testing::NotBuiltAhead>(*t->content);
    t->world.SetSceneSource(build_ahead ? static_cast<tb::SceneSource*>(t->content.get())
                                        : passed_over_.get());
    t->world.LoadSceneNow(0);
    t->Frames(1);
    return t;
  }

  // One frame, after any read ahead has finished (so that what a frame builds does not
  // depend on the reading thread).
  static void Frame(TestWorld& t) {
    for (int position = 0; position < 5; ++position) {
      while (t.content->ReadingAhead(position))
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    t.Frames(1);
  }

 private:
  ContentRoot root_;
  std::unique_ptr<tb::testing::NotBuiltAhead> passed_over_;
};

// What the live world shows of itself: its objects, what finds see, the next passes.
std::string SeenLive(tb::World& w) {
  std::string s = "seen";
  for (tb::GameObject* o : w.objects()) {
    if (o) s += " " + o->name();
  }
  for (AheadProbe* p : w.FindObjectsOfType<AheadProbe>()) s += " [" + p->label + "]";
  s += " pieces " + std::to_string(w.FindAllWithTag("Piece").size());
  s += w.Find("Manager") || w.FindWithTag("Boss") ? " manager" : "";
  s += " starts " + std::to_string(w.start_pending_count());
  s += " updates " + std::to_string(w.update_count());
  return s;
}

// Whether a journal line is a call to a probe of "Next".
bool FromNext(const std::string& line) {
  for (const char* label : {"manager ", "a ", "a1 ", "hidden ", "b "}) {
    if (line.rfind(label, 0) == 0) return true;
  }
  return false;
}

struct AheadCase {
  const char* name;
  std::size_t steps;                 // built ahead per frame
  int load_at;                       // the frame that asks for the load
  std::size_t built_min, built_max;  // objects built ahead when the load comes
};

// Frames of the loading screen with "Next" read (and maybe built) ahead, a kept object
// made in between, the load, and two frames of "Next": the journal of all of it.
Journal PlayLoading(AheadScenes& f, bool build_ahead, const AheadCase& c) {
  Journal journal;
  AheadProbe::journal = &journal;
  auto t = f.Start(build_ahead, c.steps);
  tb::World& w = t->world;
  w.ReadSceneAhead("Next");
  for (int frame = 1; frame <= c.load_at + 2; ++frame) {
    if (frame == 2) {
      tb::GameObject& kept = w.CreateObject("Kept");
      w.KeepAcrossScenes(kept);
      kept.AddComponent<AheadProbe>()->label = "kept";
    }
    if (frame == c.load_at) {
      if (build_ahead) {
        EXPECT_GE(w.objects_built_ahead(), c.built_min) << c.name;
        EXPECT_LE(w.objects_built_ahead(), c.built_max) << c.name;
      }
      w.LoadScene("Next");
    }
    journal.push_back("frame " + std::to_string(frame));
    AheadScenes::Frame(*t);
    journal.push_back(SeenLive(w));
  }
  EXPECT_EQ(w.objects_built_ahead(), 0u);
  AheadProbe::journal = nullptr;
  return journal;
}

TEST(SceneAhead, PlaysExactlyAsABuildAtTheLoad) {
  AheadScenes f;
  const AheadCase cases[] = {
      {"built whole before the load", 512, 4, kNextObjects, kNextObjects},
      {"the load before the build ends", 3, 3, 1, kNextObjects - 1},
      {"the load in the first frame it could build", 512, 1, 0, 0},
  };
  for (const AheadCase& c : cases) {
    const Journal at_load = PlayLoading(f, false, c);
    const Journal ahead = PlayLoading(f, true, c);
    EXPECT_EQ(ahead, at_load) << c.name;
  }
  // What that journal holds, for the first case: nothing of "Next" before the load; then its
  // calls in file order, after the kept object made in between; references resolved.
  const Journal j = PlayLoading(f, true, cases[0]);
  auto at = [&j](const std::string& line) {
    return std::find(j.begin(), j.end(), line) - j.begin();
  };
  const auto load_frame = at("frame 4");
  for (std::ptrdiff_t i = 0; i < load_frame + 1; ++i) EXPECT_FALSE(FromNext(j[i])) << j[i];
  EXPECT_EQ(j[load_frame - 1], "seen Bar Kept [bar] [kept] pieces 0 starts 0 updates 2");
  const Journal loaded(j.begin() + load_frame + 1, j.begin() + at("frame 5"));
  EXPECT_EQ(loaded, (Journal{"bar update", "kept update", "bar disabled", "bar destroyed",
                             "manager created 3/3 alive peer b", "manager enabled", "a created",
                             "a enabled", "a1 created", "a1 enabled", "a1 off created", "b created",
                             "b enabled",
                             "seen Kept Manager A A1 Hidden B [kept] [manager] [a] [a1] [a1 off] "
                             "[b] pieces 2 manager starts 4 updates 1"}));
  const Journal next(j.begin() + at("frame 5") + 1, j.begin() + at("frame 6"));
  EXPECT_EQ(next, (Journal{"manager start", "a start", "a1 start", "b start", "kept update",
                           "manager update", "a update", "a1 update", "b update",
                           "seen Kept Manager A A1 Hidden B [kept] [manager] [a] [a1] [a1 off] "
                           "[b] pieces 2 manager starts 0 updates 5"}));
}

// The frame that loads a scene and the scene's first frame (which starts its components)
// carry enough: a scene that asks for another ahead as it is created has it built from the
// frame after.
TEST(SceneAhead, WaitsOutTheLoadFrameAndTheScenesFirstFrame) {
  AheadScenes f;
  for (const bool first_scene : {true, false}) {
    auto t = f.Start(true);
    tb::World& w = t->world;
    std::vector<std::size_t> built;
    if (first_scene) {
      w.LoadSceneNow(w.ScenePosition("Hint"));
    } else {
      w.LoadScene("Hint");
      AheadScenes::Frame(*t);
      built.push_back(w.objects_built_ahead());
    }
    for (int frame = 0; frame < 3; ++frame) {
      AheadScenes::Frame(*t);
      built.push_back(w.objects_built_ahead());
    }
    EXPECT_EQ(w.active_scene_name(), "Hint");
    // The scene's first frame; the first to build makes room for the whole file; then all.
    EXPECT_EQ(built, first_scene ? (std::vector<std::size_t>{0, 0, kNextObjects})
                                 : (std::vector<std::size_t>{0, 0, 0, kNextObjects}));
  }
}

// Another scene loaded, another read ahead, another source, the world's end: what was
// built ahead goes without a single call, and is nowhere to be found.
TEST(SceneAhead, IsDroppedWithoutACallWhenSomethingElseComes) {
  AheadScenes f;
  struct Case {
    const char* name;
    void (*act)(std::unique_ptr<TestWorld>& t);
  };
  const Case cases[] = {
      {"another scene loaded",
       [](std::unique_ptr<TestWorld>& t) {
         t->world.LoadScene("Other");
         AheadScenes::Frame(*t);
         EXPECT_NE(t->world.Find("Elsewhere"), nullptr);
       }},
      {"another scene read ahead",
       [](std::unique_ptr<TestWorld>& t) {
         t->world.ReadSceneAhead("Other");
         AheadScenes::Frame(*t);
         AheadScenes::Frame(*t);
         EXPECT_EQ(t->world.objects_built_ahead(), 1u);
         t->world.LoadScene("Other");
         AheadScenes::Frame(*t);
       }},
      {"another source", [](std::unique_ptr<TestWorld>& t) { t->world.SetSceneSource(nullptr); }},
      {"the world torn down", [](std::unique_ptr<TestWorld>& t) { t.reset(); }},
  };
  for (const Case& c : cases) {
    Journal journal;
    AheadProbe::journal = &journal;
    auto t = f.Start(true);
    t->world.ReadSceneAhead("Next");
    AheadScenes::Frame(*t);
    AheadScenes::Frame(*t);
    ASSERT_EQ(t->world.objects_built_ahead(), kNextObjects) << c.name;
    c.act(t);
    for (const std::string& line : journal) EXPECT_FALSE(FromNext(line)) << c.name << ": " << line;
    if (t) {
      EXPECT_EQ(t->world.objects_built_ahead(), 0u) << c.name;
      EXPECT_EQ(t->world.Find("Manager"), nullptr) << c.name;
    }
    AheadProbe::journal = nullptr;
  }
}

// What setting the fields reads from the world besides the file (the assets its names find,
// the screen its rectangles are placed on) may change between the build ahead and the load:
// the load then sets them again, and the scene is as one built at the load.
TEST(SceneAhead, FieldsReadFromTheWorldAreAsAtTheLoad) {
  AheadScenes f;
  struct Case {
    const char* name;
    void (*change)(tb::World& w);
  };
  const Case cases[] = {
      {"nothing", [](tb::World&) {}},
      {"an asset added under the name",
       [](tb::World& w) {
         tb::Sprite big;
         big.name = "dot";
         big.size = {64, 64};
         tb::Assets::Of(w).AddSprite(big);
       }},
      {"the screen resized",
       [](tb::World& w) {
         w.screen() = {360, 640};
       }},
  };
  for (const Case& c : cases) {
    std::vector<std::string> shapes;
    for (const bool ahead : {false, true}) {
      auto t = f.Start(ahead);
      tb::World& w = t->world;
      w.ReadSceneAhead("Painted");
      AheadScenes::Frame(*t);
      AheadScenes::Frame(*t);
      if (ahead) {
        EXPECT_EQ(w.objects_built_ahead(), 4u);
      }
      c.change(w);
      w.LoadScene("Painted");
      AheadScenes::Frame(*t);
      auto* renderer = w.Find("Box")->GetComponent<tb::MeshRenderer>();
      ASSERT_NE(renderer->material(), nullptr);
      EXPECT_EQ(renderer->material(), tb::Assets::Of(w).GetMaterial("paint")) << c.name;
      const tb::Sprite* dot = w.Find("Dot")->GetComponent<tb::SpriteRenderer>()->sprite.get();
      ASSERT_NE(dot, nullptr);
      EXPECT_EQ(dot, tb::Assets::Of(w).GetSprite("dot")) << c.name;
      const glm::vec3 corner = w.Find("Corner")->transform().local_position();
      shapes.push_back(std::to_string(corner.x) + "," + std::to_string(corner.y) + " " +
                       std::to_string(dot->size.x));
    }
    EXPECT_EQ(shapes[1], shapes[0]) << c.name;
  }
}

}  // namespace
