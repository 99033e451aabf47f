// What a child reads off the pop-it screen, checked on the picture itself: a panel that has
// been used is gone, the level label stands out from whatever is behind it, the cheer of the
// level-complete screen stands in front of its panel, and no tutorial hint covers what it
// points at. With TOYBOX_SCREENS_DIR set, the pictures checked are written there.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "engine/physics.h"
#include "engine/ui.h"
#include "frontend/render/scene_renderer.h"
#include "modes/popit/popit_world.h"

namespace tb::frontend::screens_read {
namespace {

using toybox::testing::PopitWorld;
using Box = std::array<float, 4>;  // x, y, w, h on screen, origin top-left

Framebuffer Shot(World& world, const char* name) {
  static SceneRenderer renderer;
  Framebuffer frame(world.screen().width, world.screen().height);
  renderer.Draw(world, frame);
  if (const char* dir = std::getenv("TOYBOX_SCREENS_DIR")) {
    std::string err;
    EXPECT_TRUE(WritePng(frame, std::string(dir) + "/" + name + ".png", &err)) << err;
  }
  return frame;
}

glm::vec3 Rgb(std::uint32_t argb) {
  return {((argb >> 16) & 0xffu) / 255.0f, ((argb >> 8) & 0xffu) / 255.0f, (argb & 0xffu) / 255.0f};
}

// Pixels of `box` within `tolerance` (0 to 1, per channel) of `colour`.
int PixelsNear(const Framebuffer& f, const Box& box, glm::vec3 colour, float tolerance = 0.06f) {
  int n = 0;
  for (int y = std::max(0, int(box[1])); y < std::min(f.height(), int(box[1] + box[3])); ++y) {
    for (int x = std::max(0, int(box[0])); x < std::min(f.width(), int(box[0] + box[2])); ++x) {
      const glm::vec3 c = Rgb(f.row(y)[x]);
      n += std::abs(c.x - colour.x) <= tolerance && std::abs(c.y - colour.y) <= tolerance &&
           std::abs(c.z - colour.z) <= tolerance;
    }
  }
  return n;
}

float Luminance(glm::vec3 c) {
  auto lin = [](float v) {
    return v <= 0.03928f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f);
  };
  return 0.2126f * lin(c.x) + 0.7152f * lin(c.y) + 0.0722f * lin(c.z);
}

float Contrast(glm::vec3 a, glm::vec3 b) {
  const float la = Luminance(a), lb = Luminance(b);
  return (std::max(la, lb) + 0.05f) / (std::min(la, lb) + 0.05f);
}

Box RectOf(GameObject& o) {
  auto* rect = o.GetComponent<RectTransform>();
  EXPECT_NE(rect, nullptr) << o.name();
  const auto r = rect ? rect->ScreenRect() : std::nullopt;
  return r ? *r : Box{};
}

bool Overlap(const Box& a, const Box& b) {
  return a[0] < b[0] + b[2] && b[0] < a[0] + a[2] && a[1] < b[1] + b[3] && b[1] < a[1] + a[3];
}

glm::vec3 ImageColour(GameObject& o) {
  const glm::vec4 c = o.GetComponent<Image>()->color;
  return {c.x, c.y, c.z};
}

// After a colour is picked the colour panel and the "Puzzle done!" banner leave the picture,
// and a second tap where a swatch was does not run the colour step again.
TEST(ScreensRead, TheColourPanelAndPuzzleDoneLeaveOnceUsed) {
  PopitWorld w(0, /*tutorial_done=*/true);
  w.SolvePuzzle();
  w.t.Seconds(1.2);
  GameObject& panel = w.Object("ColorPanel");
  GameObject& swatch = w.Object("ColorButton2");
  GameObject& done = w.Object("LevelPanel");
  const Box swatch_box = RectOf(swatch), done_box = RectOf(done);
  const glm::vec3 swatch_colour = ImageColour(swatch);
  const glm::vec3 done_colour = ImageColour(done.transform().child(0)->object());  // its banner
  const Framebuffer before = Shot(w.t.world, "popit-colours");
  const int area = int(swatch_box[2] * swatch_box[3]);
  ASSERT_GT(PixelsNear(before, swatch_box, swatch_colour), area / 3) << "the swatch shows";
  ASSERT_GT(PixelsNear(before, done_box, done_colour), int(done_box[2] * done_box[3]) / 3);

  const glm::vec2 at{swatch_box[0] + swatch_box[2] / 2, swatch_box[1] + swatch_box[3] / 2};
  w.Down(at);
  w.Up(at, 2);
  EXPECT_FALSE(panel.active_self());
  EXPECT_FALSE(done.active_self());
  const Framebuffer after = Shot(w.t.world, "popit-after-colour");
  EXPECT_EQ(PixelsNear(after, swatch_box, swatch_colour), 0);
  EXPECT_EQ(PixelsNear(after, done_box, done_colour), 0);

  const auto tasks = w.Lines("sound", "source", "TaskSound").size();
  w.Down(at);
  w.Up(at, 2);
  EXPECT_EQ(w.Lines("sound", "source", "TaskSound").size(), tasks) << "no second colour step";
}

// The level label's own colour against the picture behind its letters (the same frame
// drawn without the label): at least 4.5:1 under every letter.
TEST(ScreensRead, TheLevelLabelStandsOutFromWhatIsBehindIt) {
  PopitWorld w(0);
  w.t.Seconds(0.5);
  GameObject& label = w.Object("LevelText");
  Text* text = label.GetComponent<Text>();
  const glm::vec3 ink{text->color.x, text->color.y, text->color.z};
  const Box box = RectOf(label);
  const Framebuffer with = Shot(w.t.world, "popit-level-label");
  text->SetEnabled(false);
  const Framebuffer without = Shot(w.t.world, "popit-level-label-behind");
  int letters = 0;
  float worst = 1e9f;
  for (int y = int(box[1]); y < int(box[1] + box[3]); ++y) {
    for (int x = int(box[0]); x < int(box[0] + box[2]); ++x) {
      if (glm::length(Rgb(with.row(y)[x]) - ink) > 0.03f) continue;  // not a letter's inside
      ++letters;
      worst = std::min(worst, Contrast(ink, Rgb(without.row(y)[x])));
    }
  }
  ASSERT_GT(letters, 200) << "the letters are drawn in the label's colour";
  EXPECT_GE(worst, 4.5f);
}

// The level-complete screen: the cheering buddy stands in front of the panel and shows
// whole, as much of it as with no panel at all.
TEST(ScreensRead, TheCheerStandsInFrontOfTheLevelCompletePanel) {
  PopitWorld w(0, /*tutorial_done=*/true);
  w.game().onComplete();
  w.t.Seconds(1.0);
  GameObject& buddy = w.Object("StarBuddy");
  const Box box = RectOf(buddy);
  const glm::vec3 colour = ImageColour(buddy);
  const int shown = PixelsNear(Shot(w.t.world, "popit-level-complete"), box, colour);
  w.Object("Panel").SetActive(false);
  const int alone = PixelsNear(Shot(w.t.world, "popit-level-complete-no-panel"), box, colour);
  ASSERT_GT(alone, int(box[2] * box[3]) / 5);
  EXPECT_GE(shown, alone * 95 / 100);
}

// The level-complete screen with the golden friend earned: the friend stands beside the
// cheer, clear of the title and of every button.
TEST(ScreensRead, TheGoldenFriendCoversNoTitleNorButton) {
  PopitWorld w(0, /*tutorial_done=*/true);
  w.game().onComplete();
  w.t.Seconds(1.0);
  GameObject* friend_ = nullptr;
  for (GameObject* o : w.t.world.objects()) {
    if (o && o->name() == "GoldenBuddy") friend_ = o;
  }
  ASSERT_NE(friend_, nullptr);
  friend_->SetActive(true);
  w.t.Frames(1);
  const Box star = RectOf(*friend_);
  GameObject& panel = w.Object("Panel");
  EXPECT_FALSE(Overlap(star, RectOf(panel.transform().child(0)->object()))) << "the title";
  int buttons = 0;
  for (Button* b : w.t.world.FindObjectsOfType<Button>()) {
    if (!b->object().active_in_hierarchy()) continue;
    ++buttons;
    EXPECT_FALSE(Overlap(star, RectOf(b->object()))) << b->object().name();
  }
  EXPECT_GT(buttons, 4);
}

// No tutorial hint's banner covers what it points at: the pieces and their places, the
// "Puzzle done!" banner and the swatches, the bubbles; on boards of every size. (Its hand
// is meant to press on them: HintHand's own tests follow it there.)
TEST(ScreensRead, TutorialHintsNeverCoverWhatTheyPointAt) {
  auto collider_boxes = [](World& world, const char* prefix) {
    std::vector<Box> out;
    for (Collider* c : world.FindObjectsOfType<Collider>()) {
      if (c->object().name().rfind(prefix, 0) != 0) continue;
      if (auto r = c->ScreenRect()) out.push_back(*r);
    }
    return out;
  };
  auto hint_boxes = [](PopitWorld& w, const char* hint) {
    return std::vector<Box>{RectOf(w.Object(hint))};
  };
  auto clear = [](const std::vector<Box>& hints, const std::vector<Box>& targets, int board,
                  const char* what) {
    for (const Box& h : hints) {
      for (const Box& t : targets) {
        EXPECT_FALSE(Overlap(h, t)) << "board " << board << ": a hint covers " << what << " at ["
                                    << t[0] << ", " << t[1] << ", " << t[2] << ", " << t[3] << "]";
      }
    }
  };
  for (int board : {0, 7, 18, 29, 45}) {
    PopitWorld w(board);
    auto targets = collider_boxes(w.t.world, "Piece");
    for (const Box& b : collider_boxes(w.t.world, "Place")) targets.push_back(b);
    ASSERT_FALSE(targets.empty());
    clear(hint_boxes(w, "TutorialDrag"), targets, board, "a piece or place");
    if (HasFailure()) return;

    w.SolvePuzzle();
    w.t.Seconds(1.2);
    std::vector<Box> colour = {RectOf(w.Object("LevelPanel"))};
    for (int i = 1; i <= 8; ++i)
      colour.push_back(RectOf(w.Object("ColorButton" + std::to_string(i))));
    clear(hint_boxes(w, "TutorialColour"), colour, board, "\"Puzzle done!\" or a swatch");

    w.game().setColor(0);
    w.t.Frames(2);
    clear(hint_boxes(w, "TutorialPop"), collider_boxes(w.t.world, "Bubble_"), board, "a bubble");
    if (HasFailure()) return;
  }
}

}  // namespace
}  // namespace tb::frontend::screens_read
