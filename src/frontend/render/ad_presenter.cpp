/*
 * Draws ads over a finished frame and maps pointer presses to the ad controls on screen. Drawing
 * and hit testing share the same static rectangle functions, so a control is pressed where it is
 * painted. Draw paints from the lowest layer to the highest (banners, age screen or parental gate,
 * full-screen ad, consent form), while ControlAt and CoverNow test from the highest down. Press
 * stores the control found in pressed_, and Release acts only if the pointer is still over that
 * same control. Ad state lives in the world's AdScreen, whose callbacks carry out closing,
 * clicking and answering.
 */
#include "frontend/render/ad_presenter.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/world.h"
#include "frontend/render/software_target.h"

namespace tb::frontend {
namespace {

using ads::AdScreen;
using ads::BannerPosition;

// Left and top edges are inside, right and bottom edges outside, so two rectangles that share an
// edge never both claim a point.
bool Inside(const PixelRect& r, glm::vec2 p) {
  return p.x >= static_cast<float>(r.x0) && p.x < static_cast<float>(r.x1) &&
         p.y >= static_cast<float>(r.y0) && p.y < static_cast<float>(r.y1);
}

// Positive dy moves the rectangle down from the middle, negative dy moves it up.
PixelRect Centred(int width, int height, int w, int h, int dy) {
  const int x0 = (width - w) / 2, y0 = (height - h) / 2 + dy;
  return {x0, y0, x0 + w, y0 + h};
}

constexpr glm::vec4 kBannerFilled{0.93f, 0.93f, 0.96f, 1.0f};
constexpr glm::vec4 kBannerEmpty{0.55f, 0.55f, 0.60f, 1.0f};
// Also the fill of the Consent button.
constexpr glm::vec4 kBorder{0.15f, 0.45f, 0.85f, 1.0f};
constexpr glm::vec4 kInk{0.10f, 0.10f, 0.12f, 1.0f};
constexpr glm::vec4 kWhite{1.0f, 1.0f, 1.0f, 1.0f};

}  // namespace

// Scales both sides by the width ratio, so a banner keeps its shape whatever the screen's height.
// On a 720 px wide screen k is 2, and a 320 x 50 banner becomes 640 x 100 with 40 px free on each
// side when centred.
PixelRect AdPresenter::BannerRect(const AdScreen::Banner& b, int width, int height) {
  const float k = static_cast<float>(width) / kDensityWidth;
  const int w = static_cast<int>(std::lround(b.size.width * k));
  const int h = static_cast<int>(std::lround(b.size.height * k));
  // Starts centred on both axes; the cases below override only the axes they pin, so Top and
  // Bottom stay centred across.
  int x = (width - w) / 2, y = (height - h) / 2;
  switch (b.position) {
    case BannerPosition::Top:
      y = 0;
      break;
    case BannerPosition::Bottom:
      y = height - h;
      break;
    case BannerPosition::TopLeft:
      x = 0, y = 0;
      break;
    case BannerPosition::TopRight:
      x = width - w, y = 0;
      break;
    case BannerPosition::BottomLeft:
      x = 0, y = height - h;
      break;
    case BannerPosition::BottomRight:
      x = width - w, y = height - h;
      break;
    case BannerPosition::Center:
      break;
  }
  return {x, y, x + w, y + h};
}

// Controls a finger uses are at least 48 CSS px square on a 390 px wide phone (96 of the
// 720 px layout here), with room between them.
PixelRect AdPresenter::CloseRect(int width, int) {
  // On a 720 px wide screen s is 96 and the margin s / 4 is 24, giving x 600 to 696 and y 24 to
  // 120. Only the width counts, so the control stays square on any height.
  const int s = width * 2 / 15;
  return {width - s - s / 4, s / 4, width - s / 4, s / 4 + s};
}

PixelRect AdPresenter::AgreeRect(int width, int height) {
  return Centred(width, height, width * 2 / 3, height / 12, height / 10);
}

// Sits height / 8 below the Agree button, which is more than their height / 12, so the two never
// touch. At 720 x 1280 Agree spans y 715 to 821 and Decline 875 to 981.
PixelRect AdPresenter::DeclineRect(int width, int height) {
  return Centred(width, height, width * 2 / 3, height / 12, height / 10 + height / 8);
}

void AdPresenter::Fill(DrawTarget& frame, const PixelRect& r, const glm::vec4& colour) {
  FillRect(frame, static_cast<float>(r.x0), static_cast<float>(r.y0),
           static_cast<float>(r.x1 - r.x0), static_cast<float>(r.y1 - r.y0), colour);
}

void AdPresenter::Label(DrawTarget& frame, TextRenderer& text, const PixelRect& r,
                        const std::string& words, int size, const glm::vec4& colour, bool bold) {
  TextRequest req;
  req.text = words;
  req.size = size;
  req.bold = bold;
  req.box_width = r.x1 - r.x0;
  req.box_height = r.y1 - r.y0;
  const TextRun& run = text.Layout(req);
  if (run.empty()) return;
  // The halving is done in integers before the cast, so the text starts on a whole pixel. A run
  // larger than its box gets a negative offset and spills over both sides about equally.
  const glm::vec2 origin{static_cast<float>(r.x0 + (r.x1 - r.x0 - run.width) / 2),
                         static_cast<float>(r.y0 + (r.y1 - r.y0 - run.height) / 2)};
  text.Draw(frame, run, origin, {1.0f, 0.0f}, {0.0f, 1.0f}, colour);
}

// Uses the presenter's own text renderer and so ends that renderer's frame itself; the
// PaintContext overload draws with the caller's renderer and leaves ending its frame to the
// caller.
void AdPresenter::Draw(World& world, Framebuffer& frame) {
  SoftwareTarget target(frame);
  Draw(world, target, text_);
  text_.EndFrame();
}

void AdPresenter::Draw(World& world, DrawTarget& frame, TextRenderer& text) {
  const AdScreen& screen = ads::Screen(world);
  const int w = frame.width(), h = frame.height();
  for (const auto& b : screen.banners) {
    const PixelRect r = BannerRect(b, w, h);
    Fill(frame, r, kBorder);
    // The 3 px left uncovered on each side show the first fill as a border.
    const PixelRect inner{r.x0 + 3, r.y0 + 3, r.x1 - 3, r.y1 - 3};
    Fill(frame, inner, b.filled ? kBannerFilled : kBannerEmpty);
    const std::string size = std::to_string(b.size.width) + " x " + std::to_string(b.size.height);
    // Small enough that a sandbox unit name fits on one line of a medium rectangle.
    Label(frame, text, inner, (b.filled ? "Test ad  " : "No ad  ") + size + "\n" + b.unit,
          std::max(12, std::min((inner.y1 - inner.y0) / 4, (inner.x1 - inner.x0) / 22)), kInk);
  }
  // Over the banners, under the network's own full-screen presentations.
  audience_.Draw(world, frame, text);
  audience_.EndFrame();
  if (screen.full_screen) {
    const auto& f = *screen.full_screen;
    Fill(frame, {0, 0, w, h}, {0.08f, 0.09f, 0.14f, 1.0f});
    Label(frame, text, Centred(w, h, w * 5 / 6, h / 5, -h / 8),
          "Test ad\n" + f.format + " (" + f.network + ")\n" + f.unit, w / 18, kWhite, true);
    const PixelRect close = CloseRect(w, h);
    // Rounds up, so 4.2 seconds shows 5 and the X appears only when no time is left.
    const int left = static_cast<int>(std::ceil(f.seconds_left));
    // The colour follows closable, not the countdown: an ad that may be closed early has a red
    // control that still shows its number, along with the warning below.
    Fill(frame, close,
         f.closable ? glm::vec4{0.85f, 0.2f, 0.2f, 1.0f} : glm::vec4{0.35f, 0.35f, 0.4f, 1.0f});
    Label(frame, text, close, left > 0 ? std::to_string(left) : "X", (close.y1 - close.y0) / 2,
          kWhite, true);
    if (left > 0 && f.closable)
      Label(frame, text, Centred(w, h, w * 5 / 6, h / 12, h / 4),
            "Close now and the reward is lost", w / 30, kWhite);
  }
  if (screen.consent) {
    // Translucent, so whatever was drawn before stays visible but dimmed behind the dialog.
    Fill(frame, {0, 0, w, h}, {0.0f, 0.0f, 0.0f, 0.6f});
    const PixelRect box = Centred(w, h, w * 5 / 6, h * 3 / 5, 0);
    Fill(frame, box, kWhite);
    Label(frame, text, {box.x0 + w / 20, box.y0 + h / 30, box.x1 - w / 20, box.y0 + h / 5},
          "Consent (test form)\nMay our partners use data to show you personalised ads?", w / 26,
          kInk, true);
    Fill(frame, AgreeRect(w, h), kBorder);
    Label(frame, text, AgreeRect(w, h), "Consent", w / 24, kWhite, true);
    Fill(frame, DeclineRect(w, h), {0.8f, 0.8f, 0.85f, 1.0f});
    Label(frame, text, DeclineRect(w, h), "Do not consent", w / 24, kInk, true);
  }
}

// Takes its size from the world's screen, whereas Draw takes it from the frame; the two must match
// for presses to land on what is painted.
AdPresenter::Control AdPresenter::ControlAt(World& world, glm::vec2 p) {
  const AdScreen& screen = ads::Screen(world);
  const int w = world.screen().width, h = world.screen().height;
  if (screen.consent) {
    if (Inside(AgreeRect(w, h), p)) return Control::Agree;
    if (Inside(DeclineRect(w, h), p)) return Control::Decline;
    return Control::Body;  // the dialog is modal: a press beside its choices is its own
  }
  if (screen.full_screen) return Inside(CloseRect(w, h), p) ? Control::Close : Control::Body;
  // Over the banners, under the network's own full-screen presentations.
  if (AudiencePresenter::Up(world)) return Control::Audience;
  for (const auto& b : screen.banners)
    if (Inside(BannerRect(b, w, h), p)) return Control::Banner;
  return Control::None;
}

// Follows ControlAt's order, so the cover reported is the one that takes the presses. Banners are
// not covers and give nullopt.
std::optional<toybox::runtime::Cover> AdPresenter::CoverNow(World& world) {
  const AdScreen& screen = ads::Screen(world);
  // The consent service's form belongs to the primary network.
  if (screen.consent)
    return toybox::runtime::Cover{"primary", "consent_form", "", screen.consent->shown_at,
                                  CoversShown(world)};
  if (screen.full_screen) {
    const auto& f = *screen.full_screen;
    return toybox::runtime::Cover{f.network, f.format, f.unit, f.shown_at, CoversShown(world)};
  }
  if (auto cover = AudiencePresenter::CoverNow(world)) {
    // Replaces the audience presenter's own count with the combined one, so the number means the
    // same whichever cover is up.
    cover->shown = CoversShown(world);
    return cover;
  }
  return std::nullopt;
}

std::uint64_t AdPresenter::CoversShown(World& world) {
  return ads::Screen(world).covers_shown + AudiencePresenter::CoversShown(world);
}

bool AdPresenter::Press(World& world, glm::vec2 p) {
  // Assigned even when nothing is hit, so a press that never got its release cannot leave an old
  // control behind.
  pressed_ = ControlAt(world, p);
  if (pressed_ == Control::Audience) audience_.Press(world, p);
  return pressed_ != Control::None;
}

void AdPresenter::Release(World& world, glm::vec2 p) {
  AdScreen& screen = ads::Screen(world);
  // Cleared before the early return and before any callback runs, so one press acts at most once.
  const Control pressed = pressed_;
  pressed_ = Control::None;
  // Let go elsewhere (slid off the control, or what it was pressed on has gone): nothing.
  if (ControlAt(world, p) != pressed) return;
  switch (pressed) {
    case Control::Close:
      if (screen.close) screen.close();
      break;
    case Control::Body:
      if (screen.full_screen && screen.click) screen.click();
      break;
    case Control::Agree:
    case Control::Decline:
      // One callback serves both buttons: true for Agree, false for Decline.
      if (screen.answer) screen.answer(pressed == Control::Agree);
      break;
    case Control::Audience:
      audience_.Release(world, p);
      break;
    // A banner takes the press so that it does not reach the game, but its release does nothing.
    // None arrives here when both press and release missed the ads.
    case Control::None:
    case Control::Banner:
      break;
  }
}

}  // namespace tb::frontend
