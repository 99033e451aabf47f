/*
 * Checks how JSON scene files become objects in a world, and what is said when they are bad. The
 * first tests run ParseSceneFile and BuildObjects straight on text. Others write a small folder,
 * load it with Content::Load and, where a world is needed, set it as the scene source before
 * loading scenes or copying templates. Components have to be registered before a text naming them
 * is parsed. The last two tests go over the repository's own content.
 */
#include "engine/content.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "engine/assets.h"
#include "engine/registry.h"
#include "engine/ui.h"
#include "support/content_root.h"
#include "support/test_world.h"

namespace {

using tb::testing::ContentRoot;
using tb::testing::TestWorld;

// Has a field of each kind these tests write in JSON: integer, float, text, object reference,
// component reference and a list of vectors. The commands change count, so that number tells
// whether one ran and with which argument.
class Holder : public tb::Component {
 public:
  // Must run on a world's registry before a file naming Holder is parsed; otherwise the file is
  // refused with an unknown component type, as the Nope case is.
  static void Register(tb::ComponentRegistry& r) {
    r.Add<Holder>("Holder")
        .Field("count", &Holder::count)
        .Field("speed", &Holder::speed)
        .Field("label", &Holder::label)
        .Field("target", &Holder::target)
        .Field("bar", &Holder::bar)
        .Field("points", &Holder::points)
        .Command("Bump", &Holder::Bump)
        .Command("Add", &Holder::Add);
  }
  std::int32_t count = 0;
  float speed = 1.0f;
  std::string label;
  tb::ObjectRef target;
  // Written in a file as the name or id of an object, but it holds that object's Image; an object
  // without one is refused at parsing.
  tb::Ref<tb::Image> bar;
  std::vector<glm::vec3> points;
  void Bump() { ++count; }
  void Add(std::int32_t n) { count += n; }
};

// Names a template in a field, so that a scene holding it is only as good as the template.
class Spawns : public tb::Component {
 public:
  static void Register(tb::ComponentRegistry& r) {
    // The file's key is template, a C++ keyword, so the member has to carry another name.
    r.Add<Spawns>("Spawns").Field("template", &Spawns::what);
  }
  tb::TemplateRef what;
};

std::string Parse(TestWorld& t, const std::string& text) {
  std::string err;
  auto d = tb::ParseSceneFile(text, "scenes/x.json", t.registry, nullptr, &err);
  return d ? std::string() : err;
}

struct BadCase {
  const char* text;
  const char* message;  // the whole one-line error
};

TEST(Content, RejectsBadFilesWithOneLineNamingWhere) {
  TestWorld t;
  Holder::Register(t.registry);
  // The message narrows from file to object to component to field, as far as the fault allows. Two
  // objects may share the name A without complaint: the fault is reported on B, whose reference
  // cannot choose between them. The cut-off text has 27 bytes, so byte 28 is the place just past
  // its end.
  const BadCase cases[] = {
      {R"({"objects": [{"name": "A", "components": [{"type": "Nope"}]}]})",
       R"(scenes/x.json: object "A": component "Nope": unknown component type "Nope")"},
      {R"({"objects": [{"name": "A", "components": [{"type": "Holder", "fields": {"cnt": 1}}]}]})",
       R"(scenes/x.json: object "A": component "Holder": field "cnt": unknown field)"},
      {R"({"objects": [{"name": "A", "components": [{"type": "Holder", "fields": {"count": 1.5}}]}]})",
       R"(scenes/x.json: object "A": component "Holder": field "count": wrong type or value: expected an integer (int))"},
      {R"({"objects": [{"name": "A", "components": [{"type": "Holder", "fields": {"target": "Ghost"}}]}]})",
       R"(scenes/x.json: object "A": component "Holder": field "target": wrong type or value: dangling reference: no object "Ghost" in this file (object reference))"},
      {R"({"objects": [{"name": "A", "components": [{"type": "Holder", "fields": {"bar": "A"}}]}]})",
       R"(scenes/x.json: object "A": component "Holder": field "bar": wrong type or value: object "A" has no Image component (component reference))"},
      {R"({"objects": [{"name": "A"}, {"name": "A"}, {"name": "B", "components": [{"type": "Holder", "fields": {"target": "A"}}]}]})",
       R"(scenes/x.json: object "B": component "Holder": field "target": wrong type or value: ambiguous reference: 2 objects are named "A"; give the target an "id" (object reference))"},
      {R"({"objects": [{"name": "A", "children": [{"name": "B", "colour": 1}]}]})",
       R"(scenes/x.json: object "A/B": unknown key "colour")"},
      {R"({"objects": [{"name": "A", "components": [{"type": "Button", "fields": {"onClick": [{"object": "A", "component": "Holder", "command": "Bump"}]}}]}]})",
       R"(scenes/x.json: object "A": component "Button": field "onClick": wrong type or value: item 0: object "A" has no Holder component (list of command binding))"},
      {R"({"objects": [{"name": "A", "components": [{"type": "Holder"}, {"type": "Button", "fields": {"onClick": [{"object": "A", "component": "Holder", "command": "Add", "args": ["x"]}]}}]}]})",
       R"(scenes/x.json: object "A": component "Button": field "onClick": wrong type or value: item 0: command "Add" argument 0: expected int (list of command binding))"},
      {R"({"objects": [{"name": "A", )", R"(scenes/x.json: malformed JSON at byte 28)"},
      {R"([1, 2])", R"(scenes/x.json: expected a JSON object with "objects")"},
  };
  for (const auto& c : cases) EXPECT_EQ(Parse(t, c.text), c.message) << c.text;
}

TEST(Content, BuildsObjectsWithResolvedReferencesBeforeCreation) {
  TestWorld t;
  Holder::Register(t.registry);
  std::string err;
  auto d = tb::ParseSceneFile(R"({"objects": [
      {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
        {"name": "Bar", "id": "bar", "components": [
          {"type": "RectTransform", "fields": {"sizeDelta": [200, 20], "anchoredPosition": [10, -5]}},
          {"type": "Image", "fields": {"fillAmount": 7}}]}]},
      {"name": "H", "position": [1, 2, 3], "components": [{"type": "Holder", "fields": {
          "count": 3, "speed": 2.5, "label": "hi", "target": "Canvas", "bar": "bar",
          "points": [[1, 2, 3], [4, 5, 6]]}}]}]})",
                              "x.json", t.registry, nullptr, &err);
  ASSERT_TRUE(d) << err;
  // The roots come back in file order, Canvas first and H second. No frame runs before the checks,
  // so the references must be set by the time this returns.
  auto roots = tb::BuildObjects(t.world, *d, nullptr);
  ASSERT_EQ(roots.size(), 2u);
  auto* h = roots[1]->GetComponent<Holder>();
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->count, 3);
  EXPECT_FLOAT_EQ(h->speed, 2.5f);
  EXPECT_EQ(h->label, "hi");
  EXPECT_EQ(h->target.get(), roots[0]);
  ASSERT_TRUE(h->bar);
  EXPECT_FLOAT_EQ(h->bar->fill_amount(), 1.0f);  // 7 is kept within 0 to 1
  EXPECT_EQ(h->points.size(), 2u);
  EXPECT_EQ(roots[1]->transform().position(), glm::vec3(1, 2, 3));
  auto* rt = h->bar->object().GetComponent<tb::RectTransform>();
  EXPECT_EQ(rt->anchored_position(), glm::vec2(10, -5));
  // Centred on a 720 x 1280 screen, 10 right and 5 down: top-left origin in screen pixels.
  auto rect = rt->ScreenRect();
  // Tested first because the next lines read through it. With a size of 200 by 20 the left edge is
  // 360 + 10 - 100 = 270 and the top is 640 + 5 - 10 = 635; the file's y of -5 points down, so it
  // adds to a y that grows downwards.
  ASSERT_TRUE(rect);
  EXPECT_FLOAT_EQ((*rect)[0], 360 + 10 - 100);
  EXPECT_FLOAT_EQ((*rect)[1], 640 + 5 - 10);
}

// A file is read once and built many times (a template's copies): each copy's references
// point into that copy, and a copy's values are its own.
TEST(Content, EachCopyOfOneReadFileReferencesItsOwnObjects) {
  TestWorld t;
  Holder::Register(t.registry);
  std::string err;
  auto d = tb::ParseSceneFile(R"({"objects": [{"name": "Root", "children": [
      {"name": "Bar", "components": [{"type": "RectTransform"}, {"type": "Image"}]},
      {"name": "Other", "id": "Bar-target"},
      {"name": "H", "components": [{"type": "Holder", "fields": {
          "target": "Bar-target", "bar": "Bar", "label": "copy"}}]}]}]})",
                              "x.json", t.registry, nullptr, &err);
  ASSERT_TRUE(d) << err;
  std::vector<Holder*> holders;
  // Nothing clears the world between the passes, so the second copy is built while objects named
  // Bar and Other already exist. A reference looked up by name across the world could then land in
  // the first copy.
  for (int copy = 0; copy < 2; ++copy) {
    auto roots = tb::BuildObjects(t.world, *d, nullptr);
    ASSERT_EQ(roots.size(), 1u);
    const auto& children = roots[0]->transform().children();  // Bar, Other, H
    ASSERT_EQ(children.size(), 3u);
    auto* h = children[2]->object().GetComponent<Holder>();
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->target.get(), &children[1]->object());
    ASSERT_TRUE(h->bar);
    EXPECT_EQ(&h->bar->object(), &children[0]->object());
    holders.push_back(h);
  }
  holders[0]->label = "changed";
  EXPECT_EQ(holders[1]->label, "copy");
  EXPECT_NE(holders[0]->target.get(), holders[1]->target.get());
}

// Building sets each object's tag, layer, flags and pose as the file gives them, keeps
// every value as written (a value given twice is decoded once, yet -0 stays apart from 0),
// and leaves what sits under an inactive object uncreated until it is switched on.
TEST(Content, ABuiltFileKeepsEachObjectsTagFlagsPoseAndValues) {
  TestWorld t;
  Holder::Register(t.registry);
  std::string err;
  // Hidden and Tile carry tags but start inactive, so the tag searches must leave them out. The
  // bubbles differ only in the sign of zero, and the same count of 2 is given under Hidden and on
  // Timer.
  auto d = tb::ParseSceneFile(R"({"objects": [
      {"name": "Board", "tag": "One", "layer": 3, "rotation": [0, 90, 0], "children": [
        {"name": "Bubble", "tag": "Two", "components": [{"type": "Holder", "fields": {"speed": 0.0}}]},
        {"name": "Bubble2", "tag": "Two", "components": [{"type": "Holder", "fields": {"speed": -0.0}}]},
        {"name": "Tile", "tag": "Two", "active": false}]},
      {"name": "Hidden", "tag": "One", "active": false, "children": [
        {"name": "Inner", "tag": "Two", "components": [{"type": "Holder", "fields": {"count": 2}}]}]},
      {"name": "Timer", "components": [{"type": "Holder", "fields": {"count": 2}}, {"type": "Tween",
        "fields": {"tweens": [{"to": [1, 0, 0], "duration": 0.05, "onComplete": [
          {"object": "Timer", "component": "Holder", "command": "Add", "args": [5]}]}]}}]}]})",
                              "x.json", t.registry, nullptr, &err);
  ASSERT_TRUE(d) << err;
  auto roots = tb::BuildObjects(t.world, *d, nullptr);
  ASSERT_EQ(roots.size(), 3u);
  auto names = [](const std::vector<tb::GameObject*>& objects) {
    std::vector<std::string> out;
    for (auto* o : objects) out.push_back(o->name());
    return out;
  };
  using Names = std::vector<std::string>;
  EXPECT_EQ(names(t.world.FindAllWithTag("One")), Names{"Board"});
  // Tile is itself inactive and Inner sits under an inactive parent, so both are missing. The
  // order is compared too. The extra parentheses keep the comma inside the braces from splitting
  // the macro's arguments.
  EXPECT_EQ(names(t.world.FindAllWithTag("Two")), (Names{"Bubble", "Bubble2"}));
  tb::GameObject& board = *roots[0];
  EXPECT_EQ(board.layer(), 3);
  const glm::quat turn = tb::QuatFromEuler({0, 90, 0});
  // For unit quaternions a dot product of 1 means the same rotation. The opposite quaternion
  // describes that rotation as well but gives -1, so this also fixes the sign.
  EXPECT_NEAR(glm::dot(board.transform().rotation(), turn), 1.0f, 1e-6f);
  // The sign bit is read because 0.0 == -0.0 is true, so an ordinary comparison would pass even if
  // both bubbles had been given one shared value.
  EXPECT_FALSE(std::signbit(board.child(0)->GetComponent<Holder>()->speed));
  EXPECT_TRUE(std::signbit(board.child(1)->GetComponent<Holder>()->speed));
  EXPECT_FALSE(board.child(2)->active_self());

  tb::GameObject& inner = *roots[1]->child(0);
  auto* held = inner.GetComponent<Holder>();
  EXPECT_FALSE(inner.active_in_hierarchy());
  EXPECT_FALSE(held->IsActiveAndEnabled());
  // Only the parent is switched on. Inner was never inactive itself, so it becomes active through
  // the hierarchy and joins the tag search after the two bubbles.
  roots[1]->SetActive(true);
  EXPECT_TRUE(held->IsActiveAndEnabled());
  EXPECT_EQ(held->count, 2);
  EXPECT_EQ(names(t.world.FindAllWithTag("Two")), (Names{"Bubble", "Bubble2", "Inner"}));

  // The tween's completion calls the command with the argument the file gave it.
  auto* timer = roots[2]->GetComponent<Holder>();
  // Ten steps have to outlast the tween's 0.05 seconds. Timer starts at 2 and the command adds 5,
  // giving 7; a completion that fired twice would give 12.
  for (int frame = 0; frame < 10; ++frame) t.world.Step(TestWorld::kStep);
  EXPECT_EQ(timer->count, 7);
}

constexpr const char* kBrokenScene =
    R"({"objects": [{"name": "Bad", "components": [{"type": "Nope"}]}]})";
constexpr const char* kBrokenSceneError =
    R"(content/scenes/B.json: object "Bad": component "Nope": unknown component type "Nope")";

// Scene files are read when first needed; a broken one is said then, in the same one line,
// and the world stays on the scene it had.
TEST(Content, ASceneFileIsReadWhenFirstNeededAndABrokenOneLeavesTheWorldAsItWas) {
  ContentRoot root("lazy");
  root.Write("build.json", R"({"scenes": ["A", "B"]})");
  root.Write("scenes/A.json", R"({"objects": [{"name": "Here"}]})");
  root.Write("scenes/B.json", kBrokenScene);
  // Run once with B first read at its load and once with a read ahead started. The early read must
  // not change when the fault is said: content_error is still empty once A is loaded.
  for (const bool ahead : {false, true}) {
    TestWorld t;
    std::string err;
    auto content = tb::Content::Load(root.dir(), t.registry, &err);
    ASSERT_TRUE(content) << err;  // B is not read yet
    t.world.SetSceneSource(content.get());
    if (ahead) t.world.ReadSceneAhead("B");
    t.world.LoadSceneNow(0);
    ASSERT_NE(t.world.Find("Here"), nullptr);
    EXPECT_TRUE(t.world.content_error().empty());
    // The switch is checked after the frame below, unlike that of LoadSceneNow, whose result is
    // checked at once. By then the error must be set, with A still active.
    t.world.LoadScene("B");
    t.Frames(1);
    EXPECT_EQ(t.world.content_error(), kBrokenSceneError) << "read ahead: " << ahead;
    EXPECT_EQ(t.world.active_scene_name(), "A");
    EXPECT_NE(t.world.Find("Here"), nullptr);
    EXPECT_EQ(content->Scene("B", &err), nullptr);
    EXPECT_EQ(err, kBrokenSceneError);
  }
}

TEST(Content, AReadAheadSceneBuildsAsOneReadAtTheLoad) {
  ContentRoot root("ahead");
  root.Write("build.json", R"({"scenes": ["A", "B"]})");
  root.Write("scenes/A.json", R"({"objects": [{"name": "Here"}]})");
  root.Write("scenes/B.json",
             R"({"objects": [{"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
                   {"name": "Bar", "tag": "Bar", "components": [{"type": "RectTransform"},
                   {"type": "Image", "fields": {"fillAmount": 0.25}}]}]}]})");
  std::vector<std::string> shapes;
  // Not read ahead; read on a worker; read on this thread, a slice a frame.
  for (const int ahead : {0, 1, 2}) {
    TestWorld t;
    std::string err;
    auto content = tb::Content::Load(root.dir(), t.registry, &err);
    ASSERT_TRUE(content) << err;
    content->SetReadAheadOnThreads(ahead != 2);
    t.world.SetSceneSource(content.get());
    t.world.LoadSceneNow(0);
    if (ahead) t.world.ReadSceneAhead("B");
    t.world.ReadSceneAhead("NoSuchScene");  // ignored
    // Asked for straight after the read ahead, with no frame between, so the load must cope with a
    // read that may not have finished.
    t.world.LoadScene("B");
    t.Frames(1);
    EXPECT_TRUE(t.world.content_error().empty()) << t.world.content_error();
    tb::GameObject* bar = t.world.FindWithTag("Bar");
    ASSERT_NE(bar, nullptr);
    shapes.push_back(bar->parent()->name() + "/" + bar->name() + " " +
                     std::to_string(bar->GetComponent<tb::Image>()->fill_amount()));
  }
  EXPECT_EQ(shapes[0], "Canvas/Bar 0.250000");
  EXPECT_EQ(shapes[1], shapes[0]);
  EXPECT_EQ(shapes[2], shapes[0]);
}

// A scene read on this thread a slice a frame says what is wrong with its file, or with a
// template it names, in the same line as a scene read at its load.
TEST(Content, AFileReadInSlicesIsReportedAsAtItsLoad) {
  // Enough objects that the file is read over several slices.
  std::string many;
  // Each filler is close to 90 bytes, so 400 make about 35 KB. Every one ends in a comma, so each
  // case below goes on with another object.
  for (int i = 0; i < 400; ++i) {
    many += R"({"name": "Filler)" + std::to_string(i) +
            R"(", "components": [{"type": "Image", "fields": {"fillAmount": 0.5}}]}, )";
  }
  // Only the first text is good. The others go wrong after the fillers: unknown component, cut off
  // inside an object, extra top-level key, id given twice, wrong value type, a template that is
  // itself broken, and text after the closing brace.
  const std::string cases[] = {
      R"({"objects": [)" + many + R"({"name": "Fine"}]})",
      R"({"objects": [)" + many + R"({"name": "Bad", "components": [{"type": "Nope"}]}]})",
      R"({"objects": [)" + many + R"({"name": "Cut", )",
      R"({"objects": [)" + many + R"({"name": "Extra"}], "more": 1})",
      R"({"objects": [)" + many + R"({"name": "A", "id": "a"}, {"name": "B", "id": "a"}]})",
      R"({"objects": [)" + many +
          R"({"name": "F", "components": [{"type": "Image", "fields": {"fillAmount": "x"}}]}]})",
      R"({"objects": [)" + many +
          R"({"name": "S", "components": [{"type": "Spawns", "fields": {"template": "T"}}]}]})",
      R"({"objects": [)" + many + R"({"name": "Fine"}]} trailing)",
  };
  for (const std::string& scene : cases) {
    // The texts share their long beginning, so a failure is labelled with the last 90 characters,
    // where they differ. Each is far longer than that, so the subtraction cannot wrap below zero.
    SCOPED_TRACE(scene.substr(scene.size() - 90));
    ContentRoot root("sliced");
    root.Write("build.json", R"({"scenes": ["A", "B"]})");
    root.Write("scenes/A.json", R"({"objects": [{"name": "Here"}]})");
    root.Write("scenes/B.json", scene);
    // T is broken in every case, yet the first text must still load, since none of its objects
    // names T. Just the Spawns case reaches this fault.
    root.Write("templates/T.json", R"({"objects": [{"name": "T", "colour": 1}]})");
    std::string said[2];
    for (const bool ahead : {false, true}) {
      TestWorld t;
      Spawns::Register(t.registry);
      std::string err;
      auto content = tb::Content::Load(root.dir(), t.registry, &err);
      ASSERT_TRUE(content) << err;
      content->SetReadAheadOnThreads(false);
      t.world.SetSceneSource(content.get());
      t.world.LoadSceneNow(0);
      if (ahead) {
        t.world.ReadSceneAhead("B");
        t.Frames(3);
        // Scene 1 is B, the second name in build.json. If the file were read within three frames
        // the slicing would go untested, so a faster reader needs more fillers above.
        EXPECT_TRUE(content->ReadingAhead(1)) << "still reading after three frames";
        t.Frames(200);
        EXPECT_FALSE(content->ReadingAhead(1));
      }
      t.world.LoadScene("B");
      t.Frames(1);
      said[ahead] = t.world.content_error();
    }
    EXPECT_EQ(said[1], said[0]);
    // The loop variable is a reference, so its address picks out the first case; were it a copy,
    // the comparison would be false for every case.
    EXPECT_EQ(said[0].empty(), &scene == &cases[0]) << said[0];
  }
}

TEST(Content, ABrokenTemplateIsSaidWhenFirstCopied) {
  ContentRoot root("template");
  root.Write("build.json", R"({"scenes": ["A"]})");
  root.Write("scenes/A.json", R"({"objects": [{"name": "Here"}]})");
  root.Write("templates/T.json", R"({"objects": [{"name": "T", "colour": 1}]})");
  TestWorld t;
  std::string err;
  auto content = tb::Content::Load(root.dir(), t.registry, &err);
  ASSERT_TRUE(content) << err;
  t.world.SetSceneSource(content.get());
  t.world.LoadSceneNow(0);
  // Loading the content and scene A went well although T is broken, since its file is read at the
  // first copy. The copy then gives null and the fault goes to content_error.
  EXPECT_EQ(t.world.Instantiate("T", {}, {}), nullptr);
  EXPECT_EQ(t.world.content_error(),
            R"(content/templates/T.json: object "T": unknown key "colour")");
  for (const auto& line : t.world.log().lines()) {
    EXPECT_EQ(line.find("no template named"), std::string::npos) << line;
  }
  // A template that is not there at all is only a log line, as before.
  TestWorld u;
  // A second world is used because the first already holds T's error, which would hide whether a
  // missing template sets one.
  u.world.SetSceneSource(content.get());
  u.world.LoadSceneNow(0);
  EXPECT_EQ(u.world.Instantiate("Missing", {}, {}), nullptr);
  EXPECT_TRUE(u.world.content_error().empty());
}

// build.json may name the click every button gives; a clip the assets lack, or a malformed
// entry, is bad content, said in one line.
TEST(Content, TheButtonClickMustNameAClipOfTheAssets) {
  TestWorld t;
  const std::filesystem::path root =
      std::filesystem::temp_directory_path() / ("toybox-click-" + std::to_string(::getpid()));
  std::filesystem::create_directories(root / "scenes");
  std::ofstream(root / "scenes" / "A.json") << R"({"objects": []})";
  std::ofstream(root / "assets.json") << R"({"clips": {"tick": {"synth": "softClick"}}})";
  struct Case {
    const char* click;
    const char* error;  // empty: loads
  };
  const Case cases[] = {
      {R"({"clip": "tick", "volume": 0.5})", ""},
      {R"({"clip": "tock"})", R"(: buttonClick: no clip "tock" in the assets)"},
      {R"("tick")", R"(: buttonClick: expected {"clip": name, "volume": number})"},
      {R"({"clip": "tick", "volume": "loud"})",
       R"(: buttonClick: expected {"clip": name, "volume": number})"},
  };
  for (const Case& c : cases) {
    std::ofstream(root / "build.json") << R"({"scenes": ["A"], "buttonClick": )" << c.click << "}";
    std::string err;
    auto content = tb::Content::Load(root, t.registry, &err);
    if (*c.error == 0) {
      EXPECT_TRUE(content) << err;
    } else {
      EXPECT_FALSE(content) << c.click;
      EXPECT_EQ(err, (root / "build.json").string() + c.error);
    }
  }
  // The loop above uses EXPECT only, which lets it go on after a failure and still reach this
  // clean-up; an ASSERT would return and leave the folder behind.
  std::filesystem::remove_all(root);
}

TEST(Content, RepositoryContentLoads) {
  TestWorld t;
  std::string err;
  auto content = tb::Content::Load(std::string(TOYBOX_SOURCE_DIR) + "/content", t.registry, &err);
  ASSERT_TRUE(content) << err;
  EXPECT_FALSE(content->SceneNames().empty());
  // Files are read when first needed: read every one now.
  for (const auto& name : content->SceneNames()) {
    EXPECT_NE(content->Scene(name, &err), nullptr) << err;
  }
  for (const auto& e : std::filesystem::directory_iterator(content->root() / "templates")) {
    EXPECT_NE(content->Template(e.path().stem().string(), &err), nullptr) << err;
  }
}

// An audio source names its clip as plain text (scripts change it while playing), so the
// loader cannot catch a clip missing from the assets: the source would just stay silent.
TEST(Content, EveryAudioSourceInTheRepositoryNamesAClipOfTheAssets) {
  TestWorld t;
  std::string err;
  const std::filesystem::path root = std::string(TOYBOX_SOURCE_DIR) + "/content";
  auto content = tb::Content::Load(root, t.registry, &err);
  ASSERT_TRUE(content) << err;
  int sources = 0;
  // A std::function because the walk calls itself for children, and a lambda held in auto could
  // not name itself in its own body. value() supplies an empty list for a missing key, so objects
  // without components or children need no special case.
  std::function<void(const nlohmann::json&, const std::string&)> walk =
      [&](const nlohmann::json& object, const std::string& file) {
        for (const auto& c : object.value("components", nlohmann::json::array())) {
          if (c.value("type", "") != "AudioSource") continue;
          const std::string clip = c.value("fields", nlohmann::json::object()).value("clip", "");
          // Counted before the clip is looked at, so a source with no clip still counts as found.
          // An empty name is let through, and only a name the assets lack fails.
          ++sources;
          if (!clip.empty()) {
            EXPECT_TRUE(content->assets()->Has(tb::asset_kind::kClip, clip))
                << file << ": object \"" << object.value("name", "") << "\" plays clip \"" << clip
                << "\", which no asset file defines";
          }
        }
        for (const auto& child : object.value("children", nlohmann::json::array()))
          walk(child, file);
      };
  for (const char* folder : {"scenes", "templates"}) {
    for (const auto& entry : std::filesystem::directory_iterator(root / folder)) {
      std::ifstream in(entry.path());
      // Read as plain JSON and not through Content, so the walk sees the fields as written. A
      // malformed file or a missing objects key throws and fails the test.
      const auto scene = nlohmann::json::parse(in);
      for (const auto& object : scene.at("objects")) walk(object, entry.path().string());
    }
  }
  EXPECT_GT(sources, 0);
}

}  // namespace
