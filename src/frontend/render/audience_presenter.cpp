/*
 * Paints the age screen or the parental gate from tinted rounded shapes and centred text, and
 * turns a press and its release into one call of the screen's handler. The state of what is shown
 * lives in the world's AudienceScreen; this class adds just its art cache and the name of the
 * control being pressed. Draw takes its rectangles from the audience layout functions for the
 * frame's size and builds the picture from back to front, since later shapes cover earlier ones.
 * Press must come before Release for a control to act.
 */
#include "frontend/render/audience_presenter.h"

#include <algorithm>
#include <cmath>

#include "engine/world.h"
#include "services/audience/audience_screen.h"

namespace tb::frontend {
namespace {

using audience::AudienceScreen;
using audience::Control;

constexpr glm::vec4 kGateVeil{0.10f, 0.08f, 0.20f, 0.78f};
constexpr glm::vec4 kGatePanel{1.00f, 0.97f, 0.92f, 1.0f};
constexpr glm::vec4 kGatePanelEdge{0.55f, 0.45f, 0.70f, 1.0f};
constexpr glm::vec4 kGateInk{0.22f, 0.16f, 0.36f, 1.0f};
constexpr glm::vec4 kGateKey{0.40f, 0.58f, 0.95f, 1.0f};
constexpr glm::vec4 kGateKeyOk{0.30f, 0.72f, 0.45f, 1.0f};
constexpr glm::vec4 kGateKeyDelete{0.62f, 0.58f, 0.72f, 1.0f};
constexpr glm::vec4 kGateKeyClose{0.90f, 0.42f, 0.45f, 1.0f};
constexpr glm::vec4 kGateWhite{1.0f, 1.0f, 1.0f, 1.0f};

// A tone of `c` darkened toward violet (outlines, shadows).
glm::vec4 PadDarker(const glm::vec4& c) {
  // Blue is cut least and lifted a little, which gives the violet cast: white becomes (0.62, 0.58,
  // 0.78). For inputs up to 1 no channel can pass 1, so there is no clamp. Alpha is kept.
  return {c.x * 0.62f, c.y * 0.58f, c.z * 0.72f + 0.06f, c.w};
}
// Scales the colour down and adds a near-white share. The clamp matters for red, which would reach
// 0.65 + 0.37 = 1.02 from a full channel.
glm::vec4 PadLighter(const glm::vec4& c) {
  return {std::min(1.0f, c.x * 0.65f + 0.37f), std::min(1.0f, c.y * 0.65f + 0.35f),
          std::min(1.0f, c.z * 0.65f + 0.30f), c.w};
}

// Lays the words out for a w by h box and centres the resulting run in it. Sizes under 8 are
// raised to 8, so a tiny window still asks for a usable font size; an empty run draws nothing.
void PadWrite(DrawTarget& frame, TextRenderer& text, float x, float y, float w, float h,
              const std::string& words, int size, const glm::vec4& colour, bool bold) {
  TextRequest req;
  req.text = words;
  req.size = std::max(8, size);
  req.bold = bold;
  req.box_width = static_cast<int>(w);
  req.box_height = static_cast<int>(h);
  const TextRun& run = text.Layout(req);
  if (run.empty()) return;
  // Rounded to whole pixels so the text does not start between two of them: a run 41 wide in a box
  // 100 wide at x = 10 would start at 39.5 and is moved to 40.
  const glm::vec2 origin{std::round(x + (w - static_cast<float>(run.width)) / 2),
                         std::round(y + (h - static_cast<float>(run.height)) / 2)};
  text.Draw(frame, run, origin, {1.0f, 0.0f}, {0.0f, 1.0f}, colour);
}

}  // namespace

bool AudiencePresenter::Up(World& world) {
  return audience::Screen(world).shown.has_value();
}

// Asks the art cache for a bitmap of the shape at the exact pixel size, then draws it as a quad of
// that size. The colour is applied as the quad's tint and is no part of the sprite, so the request
// is the same whatever the colour.
void AudiencePresenter::Shape(DrawTarget& frame, Sprite::Shape shape, float x, float y, float w,
                              float h, const glm::vec4& colour, float radius) {
  // At least one pixel each way, so a rectangle that shrinks to nothing still gives a valid bitmap
  // size.
  const int pw = std::max(1, static_cast<int>(std::lround(w)));
  const int ph = std::max(1, static_cast<int>(std::lround(h)));
  Sprite sprite;
  sprite.name = "audience-screen";
  sprite.shape = shape;
  sprite.size = {static_cast<float>(pw), static_cast<float>(ph)};
  sprite.radius = radius;
  const Bitmap& picture = art_.SpriteBitmap(sprite, pw, ph, nullptr);
  ScreenQuad q;
  // A whole-pixel origin with axes as long as the bitmap puts one texel on each pixel, so bilinear
  // sampling does not blur the edges.
  q.origin = {std::round(x), std::round(y)};
  q.axis_u = {static_cast<float>(pw), 0.0f};
  q.axis_v = {0.0f, static_cast<float>(ph)};
  QuadStyle style;
  style.texture = &picture;
  style.tint = colour;
  DrawQuad(frame, q, style);
}

// Stacks four shapes and five copies of the label to make one key. At scale 1 the edge is 4 pixels
// and the corner radius 28; at scale 0.4 the edge would be 1.6 and is held at 2, so the outline
// stays visible in small windows.
void AudiencePresenter::Key(DrawTarget& frame, TextRenderer& text, float x, float y, float w,
                            float h, const std::string& label, const glm::vec4& face, float scale) {
  const float edge = std::max(2.0f, 4.0f * scale), r = 28.0f * scale;
  // Ground shadow, outline, face, highlight: chunky and lit from the top left.
  Shape(frame, Sprite::Shape::RoundedRect, x + 2 * edge, y + 3 * edge, w, h,
        {0.1f, 0.05f, 0.2f, 0.25f}, r);
  Shape(frame, Sprite::Shape::RoundedRect, x, y, w, h, PadDarker(face), r);
  // Inset by one edge on all sides. Taking the edge off the radius too (28 - 4 = 24) keeps the
  // outline equally thick round the corners.
  Shape(frame, Sprite::Shape::RoundedRect, x + edge, y + edge, w - 2 * edge, h - 2 * edge, face,
        r - edge);
  Shape(frame, Sprite::Shape::RoundedRect, x + 3 * edge, y + 2 * edge, w - 6 * edge, h * 0.32f,
        {PadLighter(face).x, PadLighter(face).y, PadLighter(face).z, 0.55f}, r * 0.6f);
  // The label in white on a dark-enough face, with a dark rim so it reads on any face.
  const int size = static_cast<int>(std::lround(h * 0.5f));
  // Four copies, shifted left, right, up and down by 0.6 of the edge, make the rim. The white
  // label has to come after them or they would cover it.
  for (const glm::vec2 d : {glm::vec2{-1, 0}, glm::vec2{1, 0}, glm::vec2{0, -1}, glm::vec2{0, 1}}) {
    PadWrite(frame, text, x + d.x * edge * 0.6f, y + d.y * edge * 0.6f, w, h, label, size,
             PadDarker(PadDarker(face)), true);
  }
  PadWrite(frame, text, x, y, w, h, label, size, kGateWhite, true);
}

// Here x and y are the top left corner and s is the size of one design unit; the cake is 200 units
// wide and its base ends 190 units down.
void AudiencePresenter::Cake(DrawTarget& frame, float x, float y, float s) {
  // A birthday cake with three candles: "how many candles on yours?" without a word.
  const glm::vec4 sponge{0.96f, 0.62f, 0.72f, 1.0f}, cream{1.0f, 0.95f, 0.85f, 1.0f};
  Shape(frame, Sprite::Shape::RoundedRect, x, y + 90 * s, 200 * s, 100 * s, PadDarker(sponge),
        24 * s);
  Shape(frame, Sprite::Shape::RoundedRect, x + 4 * s, y + 94 * s, 192 * s, 92 * s, sponge, 20 * s);
  Shape(frame, Sprite::Shape::RoundedRect, x + 4 * s, y + 94 * s, 192 * s, 30 * s, cream, 14 * s);
  for (int i = 0; i < 3; ++i) {
    // Candle centres fall at 50, 100 and 150 units, evenly spread over the 200 of the cake.
    const float cx = x + (50 + 50 * static_cast<float>(i)) * s;
    Shape(frame, Sprite::Shape::RoundedRect, cx - 9 * s, y + 36 * s, 18 * s, 60 * s,
          {0.45f, 0.62f, 0.98f, 1.0f}, 6 * s);
    Shape(frame, Sprite::Shape::Circle, cx - 13 * s, y + 2 * s, 26 * s, 36 * s,
          {1.0f, 0.78f, 0.25f, 1.0f});
    Shape(frame, Sprite::Shape::Circle, cx - 6 * s, y + 14 * s, 12 * s, 18 * s,
          {1.0f, 0.96f, 0.75f, 1.0f});
  }
}

// Uses the same 200-unit width as Cake. The ring is drawn first because the body, which starts 70
// units down, must hide its lower part and leave a shackle.
void AudiencePresenter::Padlock(DrawTarget& frame, float x, float y, float s) {
  // A padlock: this part is for grown-ups.
  const glm::vec4 metal{0.98f, 0.74f, 0.28f, 1.0f};
  Shape(frame, Sprite::Shape::Ring, x + 40 * s, y, 120 * s, 130 * s, PadDarker(metal));
  Shape(frame, Sprite::Shape::RoundedRect, x + 10 * s, y + 70 * s, 180 * s, 120 * s,
        PadDarker(metal), 26 * s);
  Shape(frame, Sprite::Shape::RoundedRect, x + 16 * s, y + 76 * s, 168 * s, 108 * s, metal, 22 * s);
  Shape(frame, Sprite::Shape::Circle, x + 86 * s, y + 104 * s, 28 * s, 28 * s, PadDarker(metal));
  Shape(frame, Sprite::Shape::RoundedRect, x + 94 * s, y + 124 * s, 12 * s, 36 * s,
        PadDarker(metal), 6 * s);
}

// Draws nothing while no screen is shown. The order is veil, panel, title, entry box, then keys,
// each over the last.
void AudiencePresenter::Draw(World& world, DrawTarget& frame, TextRenderer& text) {
  const AudienceScreen& screen = audience::Screen(world);
  if (!screen.shown) return;
  const AudienceScreen::Shown& shown = *screen.shown;
  const bool gate = shown.kind == AudienceScreen::Kind::Gate;
  const int w = frame.width(), h = frame.height();
  // The smaller of the two ratios, so that lengths given in layout units fit the frame both ways
  // whatever its proportions.
  const float s = std::min(static_cast<float>(w) / audience::kLayoutWidth,
                           static_cast<float>(h) / audience::kLayoutHeight);
  Shape(frame, Sprite::Shape::Rect, 0, 0, static_cast<float>(w), static_cast<float>(h), kGateVeil);
  const auto panel = audience::PanelRect(w, h);
  Shape(frame, Sprite::Shape::RoundedRect, panel[0], panel[1], panel[2], panel[3], kGatePanelEdge,
        40 * s);
  // Rectangles here are x, y, width, height, so an inset of 5 units takes 10 off the width and
  // height. What remains of the shape beneath is the panel's border.
  Shape(frame, Sprite::Shape::RoundedRect, panel[0] + 5 * s, panel[1] + 5 * s, panel[2] - 10 * s,
        panel[3] - 10 * s, kGatePanel, 36 * s);

  const auto title = audience::TitleRect(w, h);
  if (gate) {
    // At 0.55 the 200-unit picture takes 110 units, which leaves a gap before the heading at 120.
    Padlock(frame, title[0], title[1] + 4 * s, 0.55f * s);
    PadWrite(frame, text, title[0] + 120 * s, title[1], title[2] - 120 * s, 110 * s,
             "For grown-ups", static_cast<int>(40 * s), kGateInk, true);
    // The question runs the panel's width, under the picture and the close control.
    PadWrite(frame, text, panel[0] + 30 * s, title[1] + 120 * s, panel[2] - 60 * s, 130 * s,
             shown.question, static_cast<int>(38 * s), kGateInk, true);
  } else {
    // At 0.9 the cake is 180 units wide from 20, so it ends at 200 and the words start at 210.
    Cake(frame, title[0] + 20 * s, title[1] + 10 * s, 0.9f * s);
    PadWrite(frame, text, title[0] + 210 * s, title[1] + 40 * s, panel[2] - 240 * s, 150 * s,
             "How old\nare you?", static_cast<int>(46 * s), kGateInk, true);
  }

  // The typed digits; the box shakes for a moment when an answer is refused.
  auto entry = audience::EntryRect(w, h);
  const double since_refused = world.clock().real_time - shown.refused_at;
  // A negative refused_at means there is no refusal to show. The box swings sideways about four
  // times in 0.45 s while its reach falls evenly from 14 units to 0; halfway, at 0.225 s, it is 7.
  // Both the box and its digits use the shifted entry, so they move together.
  if (shown.refused_at >= 0 && since_refused < 0.45) {
    entry[0] +=
        static_cast<float>(std::sin(since_refused * 60.0) * 14.0 * (0.45 - since_refused) / 0.45) *
        s;
  }
  Shape(frame, Sprite::Shape::RoundedRect, entry[0], entry[1], entry[2], entry[3], kGatePanelEdge,
        24 * s);
  Shape(frame, Sprite::Shape::RoundedRect, entry[0] + 4 * s, entry[1] + 4 * s, entry[2] - 8 * s,
        entry[3] - 8 * s, kGateWhite, 20 * s);
  if (!shown.entry.empty()) {
    PadWrite(frame, text, entry[0], entry[1], entry[2], entry[3], shown.entry,
             static_cast<int>(70 * s), kGateInk, true);
  }

  // The backdrop is listed among the controls but gets no key face. The role picks the colour and
  // the label, and the digit keys take theirs from the control.
  for (const Control& c : audience::Controls(shown.kind, w, h)) {
    const auto& r = c.rect;
    switch (c.role) {
      case Control::Role::Backdrop:
        break;
      case Control::Role::Digit:
        Key(frame, text, r[0], r[1], r[2], r[3], std::to_string(c.digit), kGateKey, s);
        break;
      case Control::Role::Delete:
        Key(frame, text, r[0], r[1], r[2], r[3], "\u2190", kGateKeyDelete, s);
        break;
      case Control::Role::Ok:
        Key(frame, text, r[0], r[1], r[2], r[3], "\u2713", kGateKeyOk, s);
        break;
      case Control::Role::Close:
        Key(frame, text, r[0], r[1], r[2], r[3], "\u2715", kGateKeyClose, s);
        break;
    }
  }
}

// Splits the kinds as Draw does: Gate is the parental gate and anything else counts as the age
// screen. The last field is the same count that CoversShown returns.
std::optional<toybox::runtime::Cover> AudiencePresenter::CoverNow(World& world) {
  const AudienceScreen& screen = audience::Screen(world);
  if (!screen.shown) return std::nullopt;
  const bool gate = screen.shown->kind == AudienceScreen::Kind::Gate;
  return toybox::runtime::Cover{"audience", gate ? "parental_gate" : "age_screen", "",
                                screen.shown->since, screen.shows};
}

std::uint64_t AudiencePresenter::CoversShown(World& world) {
  return audience::Screen(world).shows;
}

// Replaces whatever was noted before. A press that hits no control stores an empty name.
void AudiencePresenter::Press(World& world, glm::vec2 point) {
  const std::optional<Control> c = audience::ControlAt(world, point.x, point.y);
  pressed_ = c ? c->name : std::string();
}

void AudiencePresenter::Release(World& world, glm::vec2 point) {
  // The name is taken out and cleared before anything can return, so one press acts at most once,
  // even when the release lands elsewhere.
  const std::string pressed = std::move(pressed_);
  pressed_.clear();
  AudienceScreen& screen = audience::Screen(world);
  const std::optional<Control> c = audience::ControlAt(world, point.x, point.y);
  // Controls are compared by name, so sliding within a key still counts and sliding onto another
  // does not. A screen without a handler ignores the release.
  if (!c || c->name != pressed || !screen.press) return;
  // The screen may go (a right answer) inside the call: take the handler first.
  auto press = screen.press;
  press(c->name);
}

}  // namespace tb::frontend
