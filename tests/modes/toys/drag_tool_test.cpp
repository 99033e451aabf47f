// Drag tools: clamping, the pivot grab, returns, the indicator, the canvas group during a
// drag, and the effects chosen by the tool's name.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/particles.h"
#include "engine/physics.h"
#include "engine/transform.h"
#include "engine/tween.h"
#include "engine/ui.h"
#include "modes/toys/fruit_my_drag_script1.h"
#include "support/test_world.h"

namespace {

using tb::testing::TestWorld;
using Drag = toybox::Fruit_MyDragScript1;

// Finger positions count y down from the top, while world positions count y up. The screen is 1280
// high, so world y = 1280 - finger y, and the centre has the same numbers in both: 1280 - 640 =
// 640.
constexpr glm::vec2 kCentre{360, 640};  // the screen's centre, where tools start

// A canvas and one tool in a fresh world.
struct ToolRig {
  TestWorld t;
  tb::GameObject* canvas = nullptr;
  tb::GameObject* tool = nullptr;
  Drag* drag = nullptr;

  // A tool named `name` at the centre of a canvas with the given scale factor; `setup` may
  // add children before the drag component takes its start positions.
  Drag& Make(const std::string& name, float scale = 1.0f,
             const std::function<void(tb::GameObject&)>& setup = {}) {
    // The world in `t` creates the canvas and the tool, and the rig just keeps pointers to them. A
    // second call on the same rig would put another canvas and tool into that world, so tests that
    // loop over cases build a new rig for each one.
    canvas = &t.world.CreateObject("Canvas");
    canvas->AddComponent<tb::Canvas>()->SetScaleFactor(scale);
    tool = &t.world.CreateObject(name, canvas);
    auto* rt = tool->AddComponent<tb::RectTransform>();
    rt->sizeDelta = {100, 100};
    rt->SetAnchoredPosition({0, 0});
    tool->AddComponent<tb::Image>();
    tool->AddComponent<tb::CanvasGroup>();
    if (setup) setup(*tool);
    drag = tool->AddComponent<Drag>();
    // Bounds this wide keep a clamped drag from being cut short by accident. A test that wants to
    // see clamping narrows them after Make returns.
    drag->Y1 = -10000;
    drag->Y2 = 10000;
    drag->X1 = -10000;
    drag->X2 = 10000;
    t.Frames(1);
    return *drag;
  }
  // Queues the press and then runs one frame so that the tool has handled it by the time the call
  // returns. Move and Up work the same way, which is why tests can check results straight after
  // them.
  void Down(glm::vec2 p) {
    t.world.input().PushDown(p);
    t.Frames(1);
  }
  void Move(glm::vec2 p) {
    t.world.input().PushMove(p);
    t.Frames(1);
  }
  void Up(glm::vec2 p) {
    t.world.input().PushUp(p);
    t.Frames(1);
  }
  glm::vec3 World() const { return tool->transform().position(); }
  glm::vec3 Local() const { return tool->transform().local_position(); }
  glm::vec2 Anchored() const {
    return tool->GetComponent<tb::RectTransform>()->anchored_position();
  }
};

// Inheriting the rig lets a test call Make, Down and World directly. Tests with a case table use a
// local ToolRig instead and leave the inherited one alone.
struct Tool : ::testing::Test, ToolRig {};

TEST_F(Tool, MovementClampingAndGrabCases) {
  struct Case {
    const char* what;
    Drag::Clamping clamp;
    Drag::PositionType type;
    Drag::GrabPoint grab;
    float scale;
    glm::vec2 press;                    // where the finger lands
    std::vector<glm::vec2> moves;       // finger positions, one drag event each
    glm::vec3 after_press;              // world position after the press
    // Needs one entry for each entry in `moves`, because the loop indexes both lists with the same
    // counter.
    std::vector<glm::vec3> after_each;  // world (Position) or local (LocalPosition) after each
  };
  // Expected positions follow from the finger's travel with y flipped. Unclamped, (460, 600) is
  // 100 right and 40 up from the centre, so the tool goes to (460, 680); (1000, 2000) is 1360
  // below it, giving y = 640 - 1360 = -720. A pivot grab at (390, 620) puts the tool at (390, 1280
  // - 620) = (390, 660). The any-where grab at that point leaves it in place, and the next 10
  // pixels take x from 360 to 370.
  const std::vector<Case> cases = {
      {"clamped in the world: x stays at the bound, z takes Z",
       Drag::Clamping::Clamp,
       Drag::PositionType::Position,
       Drag::GrabPoint::AnyWhere,
       1,
       kCentre,
       {{460, 640}, {560, 640}, {660, 600}},
       {360, 640, 0},
       {{2, 640, 7}, {2, 640, 7}, {2, 680, 7}}},
      {"clamped locally: bounds and Z in the parent's space",
       Drag::Clamping::Clamp,
       Drag::PositionType::LocalPosition,
       Drag::GrabPoint::AnyWhere,
       1,
       kCentre,
       {{400, 640}, {700, 100}},
       {360, 640, 0},
       {{2, 0, 7}, {2, 540, 7}}},
      {"not clamped: follows the finger, z untouched",
       Drag::Clamping::NonClamp,
       Drag::PositionType::Position,
       Drag::GrabPoint::AnyWhere,
       1,
       kCentre,
       {{460, 600}, {1000, 2000}},
       {360, 640, 0},
       {{460, 680, 0}, {1000, -720, 0}}},
      {"scale factor 2: 100 pixels move 50 canvas units",
       Drag::Clamping::NonClamp,
       Drag::PositionType::Position,
       Drag::GrabPoint::AnyWhere,
       2,
       kCentre,
       {{460, 640}},
       {360, 640, 0},
       {{460, 640, 0}}},  // 50 units of a canvas scaled by 2: 100 pixels in the world
      {"pivot grab: jumps under the finger before any drag",
       Drag::Clamping::NonClamp,
       Drag::PositionType::Position,
       Drag::GrabPoint::Pivot,
       1,
       {390, 620},
       {{400, 620}},
       {390, 660, 0},
       {{400, 660, 0}}},
      {"pivot grab on a scaled canvas",
       Drag::Clamping::NonClamp,
       Drag::PositionType::Position,
       Drag::GrabPoint::Pivot,
       2,
       {300, 700},
       {},
       {300, 580, 0},
       {}},
      {"any-where grab keeps the offset",
       Drag::Clamping::NonClamp,
       Drag::PositionType::Position,
       Drag::GrabPoint::AnyWhere,
       1,
       {390, 620},
       {{400, 620}},
       {360, 640, 0},
       {{370, 640, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ToolRig f;
    Drag& d = f.Make("Tool", c.scale);
    d.ClampType = c.clamp;
    d.Type = c.type;
    d.GrabArea = c.grab;
    // Set for unclamped cases too, where results such as x = 1000 show that the bounds are
    // ignored. Y1 and Y2 keep the wide values from Make, so y follows the finger even when x is
    // clamped.
    d.X1 = -2;
    d.X2 = 2;
    d.Z = 7;
    f.Down(c.press);
    // Checked before any move, because this is where the two grab modes differ. It also shows that
    // a press alone does not clamp: the tool still stands at x = 360 with z = 0, though the bounds
    // are -2 to 2 and Z is 7.
    EXPECT_EQ(f.World(), c.after_press);
    for (std::size_t i = 0; i < c.moves.size(); ++i) {
      f.Move(c.moves[i]);
      // The bounds and Z apply in the space chosen by Type, so the result is read in that space.
      // Locally the tool starts at (0, 0), and a finger at y = 100 gives 640 - 100 = 540.
      const glm::vec3 got = c.type == Drag::PositionType::Position ? f.World() : f.Local();
      EXPECT_NEAR(got.x, c.after_each[i].x, 1e-3f) << "move " << i;
      EXPECT_NEAR(got.y, c.after_each[i].y, 1e-3f) << "move " << i;
      EXPECT_NEAR(got.z, c.after_each[i].z, 1e-3f) << "move " << i;
    }
    // A case may have no moves, and back() on an empty vector is undefined, so the release then
    // happens at the press point.
    f.Up(c.moves.empty() ? c.press : c.moves.back());
  }
}

TEST_F(Tool, ScaleFactorHalvesTheAnchoredMovement) {
  Make("Tool", 2.0f).ClampType = Drag::Clamping::NonClamp;
  Down(kCentre);
  Move(kCentre + glm::vec2(100, 0));
  // The anchored position is in canvas units, so 100 pixels on a canvas scaled by 2 count as 100 /
  // 2 = 50. The world position would show the full 100.
  EXPECT_NEAR(Anchored().x, 50.0f, 1e-4f);
  Move(kCentre + glm::vec2(100, -100));  // up the screen: up the canvas
  EXPECT_NEAR(Anchored().y, 50.0f, 1e-4f);
}

TEST_F(Tool, ReturnFastIsBackOnTheFrameOfReleaseAndSmoothGlidesOverOneSecond) {
  // Runs all four pairings of return style and position type, since the return has to reach the
  // same place in either space.
  for (Drag::Movement how : {Drag::Movement::Fast, Drag::Movement::Smooth}) {
    for (Drag::PositionType type :
         {Drag::PositionType::Position, Drag::PositionType::LocalPosition}) {
      ToolRig f;
      Drag& d = f.Make("Tool");
      d.ClampType = Drag::Clamping::NonClamp;
      d.Position = Drag::OnUpPosition::StartPosition;
      d.MovetoStart = how;
      d.Type = type;
      f.Down(kCentre);
      f.Move({560, 640});
      f.Up({560, 640});
      if (how == Drag::Movement::Fast) {
        // Up has run just one frame, so an exact match here means the return was finished within
        // it.
        EXPECT_EQ(f.World(), glm::vec3(360, 640, 0));
        continue;
      }
      // The tool was let go at x = 560. Being still beyond 400 after the release frame shows that
      // it did not snap back to 360.
      EXPECT_GT(f.World().x, 400.0f);
      f.t.Seconds(0.5);
      EXPECT_GT(f.World().x, 360.5f);
      EXPECT_LT(f.World().x, 500.0f);
      // Together with the 0.5 s above this makes 1.05 s, just past the one-second glide, so the
      // tool must have arrived.
      f.t.Seconds(0.55);
      EXPECT_NEAR(f.World().x, 360.0f, 1e-3f);
    }
  }
}

TEST_F(Tool, APressDuringAGlideTakesThePositionThereAndTheGlideGoesOn) {
  // MovetoStart is left at its default, and the test depends on that being the gliding return.
  Drag& d = Make("Tool");
  d.ClampType = Drag::Clamping::NonClamp;
  d.Position = Drag::OnUpPosition::StartPosition;
  Down(kCentre);
  Move({560, 640});
  Up({560, 640});
  t.Seconds(0.3);
  const glm::vec3 there = World();
  // Turns the tool's world position back into a finger position, so the press lands on the tool
  // wherever the glide has brought it.
  Down({there.x, 1280 - there.y});
  // Down also runs a frame of the glide, yet the stored value matches the position read before it:
  // the press records the position ahead of that frame's movement.
  EXPECT_NEAR(d.StartPosition.x, there.x, 1e-3f);
  t.Seconds(0.3);
  EXPECT_LT(World().x, there.x);  // still gliding while held
}

TEST_F(Tool, StartPositionsAreTakenAtCreationAndAtEveryPress) {
  Drag& d = Make("Tool");
  d.ClampType = Drag::Clamping::NonClamp;
  EXPECT_EQ(d.StartPosition, glm::vec3(360, 640, 0));
  EXPECT_EQ(d.LocalPosition, glm::vec3(0, 0, 0));
  Down(kCentre);
  Move({460, 640});
  Up({460, 640});
  Down({460, 640});
  // The second press replaces the values from creation. The tool was dropped 100 to the right,
  // which reads as x = 460 in the world and x = 100 from the canvas centre.
  EXPECT_EQ(d.StartPosition, glm::vec3(460, 640, 0));
  EXPECT_EQ(d.LocalPosition, glm::vec3(100, 0, 0));
}

TEST_F(Tool, IndicatorShowsWhileHeldAndGoesOnTheFirstDragAndRelease) {
  tb::GameObject* indicator = nullptr;
  // The lambda runs inside Make, so `indicator` is set by the time Make returns. The object is
  // created outside the tool and starts hidden, so the press has to be what shows it.
  Drag& d = Make("Tool", 1.0f, [&](tb::GameObject&) {
    indicator = &t.world.CreateObject("Indicator");
    indicator->SetActive(false);
  });
  d.Indicate = Drag::Indicator::Yes;
  d.IndicatorImg = tb::ObjectRef(indicator);
  Down(kCentre);
  EXPECT_TRUE(indicator->active_self());
  Move({370, 640});
  EXPECT_FALSE(indicator->active_self());
  Up({370, 640});
  EXPECT_FALSE(indicator->active_self());
  // Switched off: the indicator is left alone.
  d.Indicate = Drag::Indicator::No;
  Down({370, 640});
  EXPECT_FALSE(indicator->active_self());
}

TEST_F(Tool, IndicatorWantedButMissingLeavesPressDragAndReleaseWorking) {
  // IndicatorImg is never assigned here, so showing and hiding must cope with an empty reference
  // without cutting the drag short.
  Drag& d = Make("Tool");
  d.Indicate = Drag::Indicator::Yes;
  d.ClampType = Drag::Clamping::NonClamp;
  Down(kCentre);
  Move({460, 640});
  Up({460, 640});
  EXPECT_EQ(World(), glm::vec3(460, 640, 0));
}

TEST_F(Tool, CanvasGroupLetsThePointerThroughOnlyWhileDragging) {
  Make("Tool").ClampType = Drag::Clamping::NonClamp;
  auto* group = tool->GetComponent<tb::CanvasGroup>();
  Down(kCentre);
  // A press by itself leaves the group blocking. It stops blocking with the first drag event, so
  // that raycasts can reach what lies under the held tool, and the release turns it on again.
  EXPECT_TRUE(group->blocksRaycasts);
  Move({380, 640});
  EXPECT_FALSE(group->blocksRaycasts);
  Up({380, 640});
  EXPECT_TRUE(group->blocksRaycasts);
}

TEST_F(Tool, MixerEndsAtItsParentsOriginAfterRelease) {
  Drag& d = Make("Mixer");
  d.ClampType = Drag::Clamping::NonClamp;
  Down(kCentre);
  Move({500, 500});
  Up({500, 500});
  EXPECT_EQ(Local(), glm::vec3(0, 0, 0));
  // Also after a fast return, which comes first.
  tool->GetComponent<tb::RectTransform>()->SetAnchoredPosition({100, 50});
  d.Position = Drag::OnUpPosition::StartPosition;
  d.MovetoStart = Drag::Movement::Fast;
  // Anchored at (100, 50) the tool stands at world (460, 690), which is finger (460, 1280 - 690) =
  // (460, 590). The fast return alone would put it back at local (100, 50), so ending at zero
  // proves that the Mixer step runs after it.
  Down({460, 590});
  Move({300, 300});
  Up({300, 300});
  EXPECT_EQ(Local(), glm::vec3(0, 0, 0));
}

// What the name table switched, read off the standard children of a test tool: child 0
// (particles, tweens "Rotate" and "Rotate1", its own child 0 with a "Rotate" tween), child 1
// (particles and a 2D box collider) and the tool's own looping tween.
struct Effects {
  bool c0 = false, c1 = false;     // children shown
  bool p0 = false, p1 = false;     // their particles playing
  bool rot = false, rot1 = false;  // child 0's "Rotate" / "Rotate1" playing
  bool nail = false;               // child 0 of child 0: "Rotate" playing
  bool box = false;                // child 1's box collider enabled
  bool own = true;                 // the tool's own tween playing
  // EXPECT_EQ compares whole Effects values, so an effect that a row does not expect fails the
  // test just as a missing one does.
  bool operator==(const Effects&) const = default;
};

// Lets gtest print the flags by name when a row fails.
std::ostream& operator<<(std::ostream& os, const Effects& e) {
  return os << "c0=" << e.c0 << " c1=" << e.c1 << " p0=" << e.p0 << " p1=" << e.p1
            << " rot=" << e.rot << " rot1=" << e.rot1 << " nail=" << e.nail << " box=" << e.box
            << " own=" << e.own;
}

// Endless loops keep a started tween playing until something stops it, so a check cannot miss it
// by coming late. With autoPlay off, a playing tween must have been started explicitly.
tb::TweenSpec Spin(const char* id) {
  tb::TweenSpec s;
  s.id = id;
  s.kind = tb::TweenKind::Rotate;
  s.to = {0, 0, 360};
  s.loops = -1;
  s.autoPlay = false;
  return s;
}

TEST_F(Tool, NameTableRows) {
  struct Row {
    const char* name;
    bool c0_shown, c1_shown;  // children shown before the press
    Effects pressed, released;
  };
  // Expectations start from: what was shown stays shown, nothing plays, the box is off and
  // the tool's own tween plays.
  auto E = [](bool c0, bool c1) {
    Effects e;
    e.c0 = c0;
    e.c1 = c1;
    return e;
  };
  std::vector<Row> rows;
  // Child 0 starts hidden, is shown while the tool is held and is hidden again on release. The
  // particles that play meanwhile belong to child 1.
  for (const char* b : {"b1", "b2", "b3", "b4", "b5", "b6"}) {
    Effects on = E(true, true);
    on.p1 = true;
    rows.push_back({b, false, true, on, E(false, true)});
  }
  // The reverse of the b rows: child 1 is the one shown while held, and child 0's particles play.
  for (const char* p : {"pipe", "pipe1"}) {
    Effects on = E(true, true);
    on.p0 = true;
    rows.push_back({p, true, false, on, E(true, false)});
  }
  {
    Effects on = E(true, true);
    on.rot = true;
    rows.push_back({"Teuser", true, true, on, E(true, true)});
  }
  for (const char* p : {"Soap", "Mainbottle"}) {
    Effects on = E(true, true);
    on.p0 = true;
    rows.push_back({p, true, true, on, E(true, true)});
  }
  {
    Effects on = E(true, true);
    on.rot1 = true;
    on.box = true;
    rows.push_back({"Blower", false, true, on, E(true, true)});  // child 0 stays shown
  }
  {
    Effects on = E(true, true);
    on.rot1 = true;
    rows.push_back({"Picker", true, true, on, E(true, true)});
  }
  {
    Effects on = E(true, true);
    on.p0 = true;
    on.box = true;
    rows.push_back({"Bottle", true, true, on, E(true, true)});
  }
  {
    Effects on = E(true, true);
    on.nail = true;
    rows.push_back({"nailcutter", true, true, on, E(true, true)});
  }
  {
    Effects on = E(true, true);
    on.p0 = true;
    rows.push_back({"brush", false, true, on, E(false, true)});
  }
  {
    // The press changes nothing for this name; the release stops the tool's own tween.
    Effects off = E(true, true);
    off.own = false;
    rows.push_back({"Knife", true, true, E(true, true), off});
  }
  rows.push_back({"tube", true, true, E(true, true), E(false, true)});
  // Names are compared exactly: these only drag.
  for (const char* other : {"knife", "B1", "b7", "b", "Pipe", "Tool"}) {
    // Child 1 starts hidden so that a loose name match would show. If "Pipe" were taken for
    // "pipe", for example, the press would reveal child 1 and play child 0's particles.
    rows.push_back({other, true, false, E(true, false), E(true, false)});
  }

  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ToolRig f;
    tb::GameObject *c0 = nullptr, *c1 = nullptr, *c00 = nullptr;
    f.Make(row.name, 1.0f, [&](tb::GameObject& tool) {
      // Child0 is created before Child1 so that they become the tool's child 0 and child 1.
      // Swapping them would exchange the effects that the rows expect.
      c0 = &f.t.world.CreateObject("Child0", &tool);
      // Keeps a particle system from starting by itself, at creation or when its child is shown,
      // so that is_playing reports what the press did.
      auto quiet = [](tb::ParticleSystem* p) {
        p->playOnAwake = false;
        p->Stop();
      };
      quiet(c0->AddComponent<tb::ParticleSystem>());
      auto* spin = c0->AddComponent<tb::Tween>();
      spin->Add(Spin("Rotate"));
      spin->Add(Spin("Rotate1"));
      c00 = &f.t.world.CreateObject("Child00", c0);
      c00->AddComponent<tb::Tween>()->Add(Spin("Rotate"));
      c1 = &f.t.world.CreateObject("Child1", &tool);
      quiet(c1->AddComponent<tb::ParticleSystem>());
      c1->AddComponent<tb::BoxCollider2D>()->SetEnabled(false);
      auto* own = tool.AddComponent<tb::Tween>();
      own->Add(Spin("Wobble"));
      // Spin turns autoPlay off, so this tween is started by hand. It has to be running beforehand
      // for the Knife row to see it stop.
      own->Play("Wobble");
      c0->SetActive(row.c0_shown);
      c1->SetActive(row.c1_shown);
    });
    // Reads the state afresh on each call, through pointers kept from setup, because hidden
    // children cannot be looked up with world.Find.
    auto read = [&] {
      Effects e;
      e.c0 = c0->active_self();
      e.c1 = c1->active_self();
      e.p0 = c0->GetComponent<tb::ParticleSystem>()->is_playing();
      e.p1 = c1->GetComponent<tb::ParticleSystem>()->is_playing();
      e.rot = c0->GetComponent<tb::Tween>()->IsPlaying("Rotate");
      e.rot1 = c0->GetComponent<tb::Tween>()->IsPlaying("Rotate1");
      e.nail = c00->GetComponent<tb::Tween>()->IsPlaying("Rotate");
      e.box = c1->GetComponent<tb::BoxCollider2D>()->enabled();
      e.own = f.tool->GetComponent<tb::Tween>()->IsPlaying("Wobble");
      return e;
    };
    f.t.Frames(1);
    f.Down(kCentre);
    EXPECT_EQ(read(), row.pressed) << "pressed";
    f.Move({380, 640});
    f.Up({380, 640});
    EXPECT_EQ(read(), row.released) << "released";
  }
}

TEST_F(Tool, NamedToolWithoutTheChildrenItsRowExpectsOnlyDrags) {
  for (const char* name : {"b3", "pipe", "Blower", "nailcutter", "brush", "tube", "Knife"}) {
    SCOPED_TRACE(name);
    ToolRig f;
    // These tools have no children and no tween at all, so both the press and the release effects
    // find nothing to act on. The drag must still end exactly where the finger left it, 40 to the
    // right.
    f.Make(name).ClampType = Drag::Clamping::NonClamp;
    f.Down(kCentre);
    f.Move({400, 640});
    f.Up({400, 640});
    EXPECT_EQ(f.World(), glm::vec3(400, 640, 0));
  }
}

}  // namespace
