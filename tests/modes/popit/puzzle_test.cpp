/*
 * Plays the puzzle phase by dragging pieces with a simulated finger. A press grabs a piece, a few
 * frames over a place let the trigger set the piece's detection flag, and the release either locks
 * the piece or sends it home. Each lock raises the handler's element count, and the last one
 * starts the delayed finish that opens the colour panel. Timed steps are checked shortly before
 * and after they are due, and the trace shows how often each happened. A final test covers the
 * separate Rotate component.
 */
#include <gtest/gtest.h>

#include <glm/geometric.hpp>

#include "modes/popit/rotate.h"
#include "popit_world.h"

namespace toybox::testing {
namespace {

// The place must be active, since Object throws when the name isn't found.
tb::SpriteRenderer& Highlight(PopitWorld& w, int k) {
  return *w.Object("Place" + std::to_string(k)).GetComponent<tb::SpriteRenderer>();
}

int PlacementPlays(PopitWorld& w) {
  return static_cast<int>(w.Lines("sound", "source", "PlacementSound").size());
}

TEST(Puzzle, PieceReleasedOverAnotherPlaceGlidesHome) {
  PopitWorld w;
  ObjectDragging& piece = w.piece(1);
  // This is a local position, so the check after the glide compares it with local_position and not
  // with the world position.
  const glm::vec3 home = piece.defaultPosition;
  w.Down(w.ScreenOf("Piece1"));
  // The three frames give the trigger time to report the overlap, so a missing detection means the
  // place was refused and not that it was still pending.
  w.Move(w.ScreenOf("Place2"), 3);
  EXPECT_FALSE(piece.detection);
  EXPECT_FALSE(Highlight(w, 2).enabled());  // a wrong place never lights up
  w.Up(w.ScreenOf("Place2"));
  w.t.Seconds(1.0);
  EXPECT_FALSE(piece.complete);
  EXPECT_FALSE(piece.moveToPoint);
  EXPECT_LT(glm::distance(piece.transform().local_position(), home), 1e-3f);
  EXPECT_EQ(w.handler().elementCount, 0);
  EXPECT_EQ(PlacementPlays(w), 0);
}

TEST(Puzzle, PieceDraggedOffItsPlaceBeforeReleaseGoesHomeAndTheHighlightGoesOff) {
  PopitWorld w;
  ObjectDragging& piece = w.piece(1);
  // Taken before the drag, because the piece's own screen point moves with the finger afterwards.
  const glm::vec2 home = w.ScreenOf("Piece1");
  w.Down(home);
  w.Move(w.ScreenOf("Place1"), 3);
  EXPECT_TRUE(piece.detection);
  EXPECT_TRUE(Highlight(w, 1).enabled());
  w.Move(home, 3);
  EXPECT_FALSE(piece.detection);
  EXPECT_FALSE(Highlight(w, 1).enabled());
  w.Up(home);
  w.t.Seconds(1.0);
  EXPECT_FALSE(piece.complete);
  EXPECT_LT(glm::distance(piece.transform().local_position(), piece.defaultPosition), 1e-3f);
  EXPECT_EQ(w.handler().elementCount, 0);
}

TEST(Puzzle, PieceReleasedOverItsPlaceLocksThenSoundsAFrameLaterThenPlaysItsTween) {
  PopitWorld w;
  ObjectDragging& piece = w.piece(1);
  tb::Tween& own = *piece.object().GetComponent<tb::Tween>();
  const int buzz = w.Vibrations();
  w.Down(w.ScreenOf("Piece1"));
  w.Move(w.ScreenOf("Place1"), 3);
  // Up runs exactly one frame, so the checks that follow see the state of the release frame
  // itself.
  w.Up(w.ScreenOf("Place1"));
  // The release frame: locked, the highlight off, the collider on its way out; no sound yet.
  EXPECT_TRUE(piece.complete);
  EXPECT_TRUE(piece.oneTime);
  EXPECT_FALSE(Highlight(w, 1).enabled());
  EXPECT_EQ(w.handler().elementCount, 1);
  EXPECT_EQ(PlacementPlays(w), 0);
  w.t.Frames(1);
  EXPECT_EQ(piece.object().GetComponent<tb::BoxCollider>(), nullptr);
  EXPECT_EQ(PlacementPlays(w), 1);
  EXPECT_EQ(w.Vibrations(), buzz + 1);
  EXPECT_FALSE(own.IsPlaying("placed"));
  w.t.Seconds(0.15);
  // Either state passes, because a short tween may already have ended by this time.
  EXPECT_TRUE(own.IsPlaying("placed") || own.IsComplete("placed"));
  w.t.Seconds(1.0);
  // The place is compared in world space, unlike the home position, which is local to the piece's
  // parent.
  const glm::vec3 spot = piece.point->transform().position();
  EXPECT_LT(glm::distance(piece.transform().position(), spot), 1e-3f);
  // A locked piece takes no more touches: pressing where it lies changes nothing.
  w.Down(w.ScreenOf("Place1"));
  w.Move(w.ScreenOf("Place2"), 2);
  w.Up(w.ScreenOf("Place2"));
  EXPECT_FALSE(piece.dragging);
  EXPECT_EQ(PlacementPlays(w), 1);
  EXPECT_EQ(w.handler().elementCount, 1);
}

TEST(Puzzle, OnlyTheLastPieceStartsTheFinishAndTheColourPanelOpensOnce) {
  PopitWorld w(3);  // a board of four pieces
  ASSERT_EQ(w.piece_count(), 4);
  for (int k = 1; k <= 3; ++k) w.DropPieceOnPlace(k);
  // Twice the delay of the colour panel, so a finish wrongly started by the third piece would have
  // shown itself by now.
  w.t.Seconds(2.0);
  EXPECT_EQ(w.Activations("ColorPanel"), 0);
  EXPECT_TRUE(w.Lines("sound", "source", "TaskSound").empty());
  w.DropPieceOnPlace(4);
  EXPECT_EQ(w.handler().elementCount, 4);
  // The drop returns on the release frame, so the waits add up from the lock: 0.45 s, 0.55 s, then
  // 1.05 s.
  w.t.Seconds(0.45);
  EXPECT_TRUE(w.Lines("sound", "source", "TaskSound").empty());
  w.t.Seconds(0.1);  // 0.5 s: the shake and the task sound
  EXPECT_EQ(w.Lines("sound", "source", "TaskSound").size(), 1u);
  EXPECT_TRUE(w.handler().shakeObj->IsPlaying("shake"));
  w.t.Seconds(0.5);  // 1 s: the panels
  EXPECT_EQ(w.Activations("ColorPanel"), 1);
  EXPECT_EQ(w.Activations("LevelPanel"), 1);
  // Waits well past the finish to catch a second run of it.
  w.t.Seconds(3.0);
  EXPECT_EQ(w.Activations("ColorPanel"), 1);
  EXPECT_EQ(w.Lines("sound", "source", "TaskSound").size(), 1u);
}

TEST(Puzzle, TutorialHintOneGoesWithTheFirstLockAndHintTwoComesWithTheColourPanel) {
  PopitWorld w;
  GameManager& game = w.game();
  EXPECT_TRUE(game.tutorialTask1->active_self());
  w.DropPieceOnPlace(1);
  EXPECT_FALSE(game.tutorialTask1->active_self());
  w.DropPieceOnPlace(2);
  w.DropPieceOnPlace(3);
  // Together with the 0.2 s below this checks at 0.9 s and 1.1 s, either side of the 1 s at which
  // the panel opens.
  w.t.Seconds(0.9);
  EXPECT_FALSE(game.tutorialTask2->active_self());
  w.t.Seconds(0.2);
  EXPECT_TRUE(game.tutorialTask2->active_self());
  EXPECT_TRUE(game.colorPanel->active_self());
}

TEST(Puzzle, AfterTheTutorialNoHintShowsAndTheFlagIsLeftAlone) {
  PopitWorld w(0, /*tutorial_done=*/true);
  w.PlayToPopping();
  EXPECT_TRUE(w.handler().popIt->active_self());
  w.Slide(w.Bubbles());
  w.t.Seconds(3.0);
  EXPECT_TRUE(w.game().levelComplete->active_self());
  for (const char* hint : {"TutorialDrag", "TutorialColour", "TutorialPop"}) {
    // The trace is never cleared here, so this also covers hints flashed on during the scene load.
    EXPECT_EQ(w.Activations(hint), 0) << hint;
  }
  // PopitWorld stores the finished tutorial before it installs the preference observer, so its own
  // write isn't traced and any line found here would come from the game.
  EXPECT_TRUE(w.Lines("prefs", "key", "Tutorial").empty());
}

TEST(Puzzle, AGrabAwayFromTheCentreKeepsItsOffsetWhileDragging) {
  PopitWorld w;
  ObjectDragging& piece = w.piece(2);
  const glm::vec2 centre = w.ScreenOf("Piece2");
  const glm::vec2 grab = centre + glm::vec2(12.0f, -9.0f);
  w.Down(grab);
  // The drag below means nothing unless the off-centre press still hits the piece, so the test
  // stops here if it missed.
  ASSERT_TRUE(piece.dragging);
  w.Move(grab + glm::vec2(-60.0f, -80.0f), 2);
  const glm::vec2 now = w.ScreenOf("Piece2");
  // The centre moves by the same (-60, -80) as the finger. A piece that snapped its centre to the
  // finger would be 12 and 9 pixels off.
  EXPECT_NEAR(now.x, centre.x - 60.0f, 0.05f);
  EXPECT_NEAR(now.y, centre.y - 80.0f, 0.05f);
  // Depth stays the one taken before the first frame.
  EXPECT_NEAR(tb::Camera::Main(w.t.world)->WorldToScreenPoint(piece.transform().position()).z,
              piece.zPosition, 1e-4f);
}

TEST(Puzzle, PieceWithoutAPlaceIdNeverFindsOne) {
  EXPECT_EQ(ObjectDragging::PlaceTag(1), "One");
  EXPECT_EQ(ObjectDragging::PlaceTag(7), "Seven");
  EXPECT_TRUE(ObjectDragging::PlaceTag(0).empty());
  EXPECT_TRUE(ObjectDragging::PlaceTag(8).empty());
  PopitWorld w;
  ObjectDragging& piece = w.piece(1);
  // Place ids run from 1 to 7; 9 has no tag, so even a drop on the piece's usual place must
  // neither light it nor lock the piece.
  piece.ID = 9;
  w.DropPieceOnPlace(1);
  w.t.Seconds(0.5);
  EXPECT_FALSE(piece.complete);
  EXPECT_FALSE(Highlight(w, 1).enabled());
}

TEST(Rotate, TurnsAboutYAtOneHundredDegreesASecond) {
  tb::testing::TestWorld t;
  tb::GameObject& o = t.world.CreateObject("Spinner");
  o.transform().SetEulerAngles({90.0f, 10.0f, 0.0f});
  auto* spin = o.AddComponent<Rotate>();
  t.Frames(1);  // the first frame takes the angles, then turns
  EXPECT_NEAR(spin->angle.x, 90.0f, 1e-3f);
  // With the frame above this makes 60 frames, one second in all, so y goes from 10 to 110 degrees
  // while x must stay at 90.
  t.Frames(59);
  EXPECT_NEAR(spin->angle.y, 10.0f + 100.0f, 1e-2f);
  EXPECT_NEAR(spin->angle.x, 90.0f, 1e-3f);
}

}  // namespace
}  // namespace toybox::testing
