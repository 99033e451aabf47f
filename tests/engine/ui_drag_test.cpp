// Drag events on user-interface elements, canvas groups during a drag, the canvas scale
// factor and world camera, screen points to rectangle points, and native image sizes.
#include <gtest/gtest.h>

#include <glm/geometric.hpp>
#include <string>
#include <vector>

#include "engine/assets.h"
#include "engine/camera.h"
#include "engine/ui.h"
#include "support/test_world.h"

namespace {

using tb::testing::TestWorld;

// A draggable element that lets the pointer through to what lies below while dragged.
class DragProbe : public tb::Component {
 public:
  std::vector<std::string> events;
  std::vector<glm::vec2> deltas;
  unsigned PointerEvents() const override {
    return tb::kPointerDown | tb::kPointerUp | tb::kPointerDrag;
  }
  void OnPointerDown(const tb::PointerEvent&) override { events.push_back("down"); }
  void OnPointerUp(const tb::PointerEvent&) override { events.push_back("up"); }
  void OnBeginDrag(const tb::PointerEvent&) override {
    events.push_back("begin");
    object().GetComponent<tb::CanvasGroup>()->blocksRaycasts = false;
  }
  void OnDrag(const tb::PointerEvent& e) override {
    events.push_back("drag");
    deltas.push_back(e.delta);
  }
  void OnEndDrag(const tb::PointerEvent&) override {
    events.push_back("end");
    object().GetComponent<tb::CanvasGroup>()->blocksRaycasts = true;
  }
};

class EnterProbe : public tb::Component {
 public:
  int enters = 0;
  unsigned PointerEvents() const override { return tb::kPointerEnter | tb::kPointerExit; }
  void OnPointerEnter(const tb::PointerEvent&) override { ++enters; }
};

struct UiDrag : ::testing::Test {
  TestWorld t;
  tb::GameObject* canvas = nullptr;
  tb::GameObject* tool = nullptr;
  tb::GameObject* below = nullptr;
  void SetUp() override {
    canvas = &t.world.CreateObject("Canvas");
    canvas->AddComponent<tb::Canvas>();
    below = Element("Below", {0, -200});
    below->AddComponent<EnterProbe>();
    tool = Element("Tool", {0, 0});
    tool->AddComponent<tb::CanvasGroup>();
    tool->AddComponent<DragProbe>();
  }
  tb::GameObject* Element(const std::string& name, glm::vec2 at) {
    auto& o = t.world.CreateObject(name, canvas);
    auto* rt = o.AddComponent<tb::RectTransform>();
    rt->sizeDelta = {100, 100};
    rt->SetAnchoredPosition(at);
    o.AddComponent<tb::Image>();
    return &o;
  }
};

TEST_F(UiDrag, DragEventsCarryPixelsSinceTheLastEventAndGoToThePressedElement) {
  auto* probe = tool->GetComponent<DragProbe>();
  t.world.input().PushDown({360, 640});
  t.Frames(1);
  t.world.input().PushMove({370, 640});
  t.world.input().PushMove({370, 600});
  t.Frames(1);
  t.world.input().PushMove({500, 100});  // far off the element: drags still come here
  t.Frames(1);
  t.world.input().PushUp({500, 100});
  t.Frames(1);
  EXPECT_EQ(probe->events,
            (std::vector<std::string>{"down", "begin", "drag", "drag", "drag", "up", "end"}));
  ASSERT_EQ(probe->deltas.size(), 3u);
  EXPECT_EQ(probe->deltas[0], glm::vec2(10, 0));
  EXPECT_EQ(probe->deltas[1], glm::vec2(0, -40));
  EXPECT_EQ(probe->deltas[2], glm::vec2(130, -500));
}

TEST_F(UiDrag, AGroupThatStopsBlockingDuringADragLetsTheElementBelowHearThePointer) {
  auto* enter = below->GetComponent<EnterProbe>();
  // The dragged element follows the finger; the one below must still see it arrive.
  t.world.input().PushDown({360, 640});
  t.Frames(1);
  t.world.input().PushMove({360, 650});
  t.Frames(1);
  tool->GetComponent<tb::RectTransform>()->SetAnchoredPosition({0, -200});
  t.world.input().PushMove({360, 840});  // over "Below", with the tool on top of it
  t.Frames(1);
  EXPECT_EQ(enter->enters, 1);
  t.world.input().PushUp({360, 840});
  t.Frames(1);
  EXPECT_TRUE(tool->GetComponent<tb::CanvasGroup>()->blocksRaycasts);
  // Blocking again: a new press over both lands on the tool, and "Below" hears nothing.
  t.world.input().PushDown({360, 840});
  t.Frames(1);
  EXPECT_EQ(enter->enters, 1);
}

TEST_F(UiDrag, ScaleFactorShrinksCanvasUnitsAndScreenPointsMapIntoRectangles) {
  auto* c = canvas->GetComponent<tb::Canvas>();
  c->SetScaleFactor(2.0f);
  EXPECT_EQ(c->size(), glm::vec2(360, 640));
  auto* own = canvas->AddComponent<tb::RectTransform>();
  // Screen (460, 540) is 100 px right of and 100 px above the centre: 50 canvas units.
  auto local = own->ScreenPointToLocal({460, 540});
  ASSERT_TRUE(local);
  EXPECT_NEAR(local->x, 50.0f, 1e-4f);
  EXPECT_NEAR(local->y, 50.0f, 1e-4f);
  // Back to the world through the canvas transform: the pixel point itself.
  const glm::vec3 w = canvas->transform().TransformPoint({local->x, local->y, 0});
  EXPECT_NEAR(w.x, 460.0f, 1e-3f);
  EXPECT_NEAR(w.y, 1280.0f - 540.0f, 1e-3f);
  // A tool's rectangle: the point relative to its pivot.
  auto* rt = tool->GetComponent<tb::RectTransform>();
  rt->SetAnchoredPosition({20, 0});
  auto in_tool = rt->ScreenPointToLocal({460, 540});
  ASSERT_TRUE(in_tool);
  EXPECT_NEAR(in_tool->x, 30.0f, 1e-4f);
}

TEST_F(UiDrag, WorldCameraIsFoundAndChangesNothingUnderACanvas) {
  auto& cam = t.world.CreateObject("Cam");
  cam.AddComponent<tb::Camera>();
  auto* c = canvas->GetComponent<tb::Canvas>();
  EXPECT_EQ(c->world_camera(), nullptr);
  c->worldCamera = tb::ObjectRef(&cam);
  EXPECT_EQ(c->world_camera(), cam.GetComponent<tb::Camera>());
  auto* rt = tool->GetComponent<tb::RectTransform>();
  EXPECT_EQ(rt->ScreenPointToLocal({400, 600}, c->world_camera()),
            rt->ScreenPointToLocal({400, 600}));
}

TEST_F(UiDrag, RectangleOutsideACanvasTakesThePointWhereTheCameraRayMeetsItsPlane) {
  auto& cam = t.world.CreateObject("Cam");
  cam.transform().SetPosition({0, 0, -10});
  auto* camera = cam.AddComponent<tb::Camera>();
  camera->orthographic = true;
  auto& board = t.world.CreateObject("Board");
  board.transform().SetPosition({1, 0, 0});
  auto* rt = board.AddComponent<tb::RectTransform>();
  auto centre = rt->ScreenPointToLocal({360, 640}, camera);
  ASSERT_TRUE(centre);
  EXPECT_NEAR(centre->x, -1.0f, 1e-4f);
  EXPECT_NEAR(centre->y, 0.0f, 1e-4f);
}

TEST_F(UiDrag, NativeSizeComesFromTheSpriteAsset) {
  tb::Sprite s;
  s.name = "apple";
  s.size = {64, 48};
  tb::Assets::Of(t.world).AddSprite(s);
  auto* img = tool->GetComponent<tb::Image>();
  auto* rt = tool->GetComponent<tb::RectTransform>();
  img->sprite = "apple";
  img->SetNativeSize();
  EXPECT_EQ(rt->sizeDelta, glm::vec2(64, 48));
  img->sprite = "unknown";
  img->SetNativeSize();
  EXPECT_EQ(rt->sizeDelta, glm::vec2(64, 48));
}

}  // namespace
