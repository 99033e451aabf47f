// The hints show what to do: a hand presses on a piece and drags it to its place, taps the
// colours, slides over the bubbles; trading's hand taps Add and Deal when the table has been
// left alone, and keeps away while a finger is down or a panel is up. Checked where the finger tip
// lands and on two pictures taken apart.
#include "app/hint_hand.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>

#include "engine/object.h"
#include "engine/ui.h"
#include "frontend/render/scene_renderer.h"
#include "modes/popit/popit_world.h"
#include "support/test_world.h"

namespace tb::frontend {
namespace {

using toybox::HintHand;
using toybox::testing::PopitWorld;
using Box = std::array<float, 4>;  // x, y, w, h on screen, origin top-left

Box RectOf(const GameObject& o) {
  for (const auto& c : o.components()) {
    if (auto r = c->ScreenRect()) return *r;
  }
  ADD_FAILURE() << o.name() << " has no rectangle";
  return {};
}

bool Inside(glm::vec2 p, const Box& b) {
  return p.x >= b[0] && p.x <= b[0] + b[2] && p.y >= b[1] && p.y <= b[1] + b[3];
}

// The hand of a hint (its only HintHand), and where its finger tip is on screen.
GameObject& HandOf(GameObject& hint) {
  for (std::size_t i = 0; i < hint.transform().child_count(); ++i) {
    GameObject& child = hint.transform().child(i)->object();
    if (child.GetComponent<HintHand>()) return child;
  }
  ADD_FAILURE() << hint.name() << " has no hand";
  return hint;
}
// The finger tip is the rectangle's pivot (it stays put as the hand presses and grows back).
glm::vec2 FingerTip(GameObject& hand) {
  const Box r = RectOf(hand);
  const glm::vec2 pivot = hand.GetComponent<RectTransform>()->pivot;
  return {r[0] + pivot.x * r[2], r[1] + (1.0f - pivot.y) * r[3]};
}
float Shown(GameObject& hand) {
  return hand.GetComponent<Image>()->color.w;
}

// Steps until the hand's round is at `t` seconds.
void RoundAt(testing::TestWorld& t, GameObject& hand, float at) {
  auto* h = hand.GetComponent<HintHand>();
  for (int i = 0; i < 600 && std::abs(h->round_time() - at) > 0.01f; ++i) t.Frames(1);
}

TEST(HintHand, DragsAPieceOntoItsPlaceAndGoesWithTheHint) {
  PopitWorld w(0);
  GameObject& hand = HandOf(w.Object("TutorialDrag"));
  for (int round = 0; round < 2; ++round) {  // a piece a round, in turn
    SCOPED_TRACE(round);
    const std::string k = std::to_string(round + 1);
    RoundAt(w.t, hand, 0.5f);  // pressed on the piece
    EXPECT_GT(Shown(hand), 0.9f);
    EXPECT_TRUE(Inside(FingerTip(hand), RectOf(w.Object("Piece" + k))));
    RoundAt(w.t, hand, 1.6f);  // arrived
    EXPECT_TRUE(Inside(FingerTip(hand), RectOf(w.Object("Place" + k))));
    RoundAt(w.t, hand, 2.4f);  // resting between rounds
    EXPECT_EQ(Shown(hand), 0.0f);
  }
  w.DropPieceOnPlace(1);
  EXPECT_FALSE(hand.active_in_hierarchy()) << "the hint and its hand go once a piece is in";
}

TEST(HintHand, MovesBetweenTwoPictures) {
  PopitWorld w(0);
  GameObject& hand = HandOf(w.Object("TutorialDrag"));
  SceneRenderer renderer;
  auto shot = [&] {
    Framebuffer f(w.t.world.screen().width, w.t.world.screen().height);
    renderer.Draw(w.t.world, f);
    return f;
  };
  RoundAt(w.t, hand, 0.5f);
  const Box first = RectOf(hand);
  const Framebuffer a = shot();
  RoundAt(w.t, hand, 1.6f);
  const Box second = RectOf(hand);
  const Framebuffer b = shot();
  EXPECT_GT(std::abs(first[1] - second[1]) + std::abs(first[0] - second[0]), 150.0f);
  // Where the hand was, the picture changed: the hand left it.
  int pixels = 0, changed = 0;
  for (int y = int(first[1]); y < int(first[1] + first[3]); ++y) {
    for (int x = int(first[0]); x < int(first[0] + first[2]); ++x) {
      ++pixels;
      changed += a.row(y)[x] != b.row(y)[x];
    }
  }
  EXPECT_GT(changed, pixels / 4);
}

TEST(HintHand, TapsTheColoursAndSlidesOverTheBubbles) {
  PopitWorld w(0);
  w.SolvePuzzle();
  w.t.Seconds(1.2);
  GameObject& tap = HandOf(w.Object("TutorialColour"));
  for (int swatch : {1, 2}) {
    RoundAt(w.t, tap, 0.4f);
    EXPECT_GT(Shown(tap), 0.9f);
    EXPECT_TRUE(Inside(FingerTip(tap), RectOf(w.Object("ColorButton" + std::to_string(swatch)))));
    RoundAt(w.t, tap, 1.5f);
  }
  w.game().setColor(0);
  w.t.Frames(2);
  GameObject& slide = HandOf(w.Object("TutorialPop"));
  RoundAt(w.t, slide, 0.5f);
  const glm::vec2 start = FingerTip(slide);
  RoundAt(w.t, slide, 1.6f);
  const glm::vec2 end = FingerTip(slide);
  EXPECT_GT(std::abs(end.x - start.x), 150.0f) << "along a row of bubbles";
  EXPECT_LT(std::abs(end.y - start.y), 1.0f);
}

TEST(HintHand, TradingsHandWaitsForTheTableToBeLeftAlone) {
  testing::TestWorld t;
  t.LoadContent("game");
  t.Frames(1);
  GameObject* hand = t.world.Find("HintHand");
  ASSERT_NE(hand, nullptr);
  RoundAt(t, *hand, 0.4f);
  EXPECT_GT(Shown(*hand), 0.9f);
  EXPECT_TRUE(Inside(FingerTip(*hand), RectOf(*t.world.Find("Add"))));
  t.world.input().PushDown({360, 600});
  t.Frames(2);
  EXPECT_EQ(Shown(*hand), 0.0f);
  t.world.input().PushUp({360, 600});
  t.Seconds(3.5);
  EXPECT_EQ(Shown(*hand), 0.0f) << "still too soon";
  t.Seconds(1.0);
  RoundAt(t, *hand, 0.4f);
  EXPECT_GT(Shown(*hand), 0.9f);
  for (GameObject* o : t.world.objects()) {
    if (o && o->name() == "WinPanel") o->SetActive(true);
  }
  t.Frames(1);
  EXPECT_EQ(Shown(*hand), 0.0f) << "no hand over a panel";
}

}  // namespace
}  // namespace tb::frontend
