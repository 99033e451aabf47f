/*
 * Paints a timed warning panel over the frame. Each Paint call compares the trouble the
 * preferences report with the one it last saw and restarts a real-time timer when they differ.
 * Until the timer runs out, it draws the panel, then the icon, then two lines of words, all
 * measured from the rectangle Rect returns.
 */
#include "frontend/render/progress_notice.h"

#include <cmath>

#include "engine/world.h"
#include "frontend/render/notice_parts.h"

namespace tb::frontend {
namespace {

constexpr glm::vec4 kNoticeBox{0.30f, 0.62f, 0.95f, 1.0f};
constexpr glm::vec4 kNoticeBoxDark{0.12f, 0.30f, 0.55f, 1.0f};
constexpr glm::vec4 kNoticeLabel{0.95f, 0.97f, 1.0f, 1.0f};
constexpr glm::vec4 kNoticeCross{0.92f, 0.18f, 0.20f, 1.0f};
constexpr glm::vec4 kNoticeInk{1.0f, 1.0f, 1.0f, 1.0f};

// A save box (a floppy-like square with its label and shutter) crossed out, in a square of
// side `s` at (x, y).
void CrossedSaveBox(DrawTarget& frame, float x, float y, float s) {
  const float m = s * 0.12f;
  FillRect(frame, x + m, y + m, s - 2 * m, s - 2 * m, kNoticeBoxDark);
  // Inset half of m further than the dark square, which leaves that square showing as a rim.
  FillRect(frame, x + m * 1.5f, y + m * 1.5f, s - 3 * m, s - 3 * m, kNoticeBox);
  FillRect(frame, x + s * 0.30f, y + m * 1.5f, s * 0.40f, s * 0.22f, kNoticeBoxDark);  // shutter
  FillRect(frame, x + s * 0.27f, y + s * 0.52f, s * 0.46f, s * 0.30f, kNoticeLabel);   // label
  NoticeBar(frame, {x + m, y + m}, {x + s - m, y + s - m}, s * 0.13f, kNoticeCross);
  NoticeBar(frame, {x + s - m, y + m}, {x + m, y + s - m}, s * 0.13f, kNoticeCross);
}

}  // namespace

PixelRect ProgressNotice::Rect(int width, int height) {
  // Below the top banner's band, clear of the close control of full-screen ads.
  const int w = width * 9 / 10, h = height * 9 / 100;
  // Integer maths rounds down: 1080 x 1920 gives w 972, h 172, x0 54 and y0 230.
  const int x0 = (width - w) / 2, y0 = height * 12 / 100;
  return {x0, y0, x0 + w, y0 + h};
}

void ProgressNotice::Paint(PaintContext& ctx) {
  const PrefsTrouble trouble = ctx.world.prefs().trouble();
  const double now = ctx.world.clock().real_time;
  // Runs before the early return so that a recovery is remembered too; the same trouble coming
  // back later then gets its full time again.
  if (trouble != shown_) {
    shown_ = trouble;
    since_ = now;
  }
  if (trouble == PrefsTrouble::kNone || now - since_ >= kShownFor) return;

  DrawTarget& frame = ctx.frame;
  const PixelRect r = Rect(frame.width(), frame.height());
  const float x = static_cast<float>(r.x0), y = static_cast<float>(r.y0);
  const float w = static_cast<float>(r.x1 - r.x0), h = static_cast<float>(r.y1 - r.y0);
  // The floor of 2 pixels takes over when h is below 40.
  const float edge = std::max(2.0f, h * 0.05f);
  NoticePanel(frame, x, y, w, h, edge, kNoticeEdge, kNoticePanel);
  const float icon = h - 4 * edge;
  CrossedSaveBox(frame, x + 2 * edge, y + 2 * edge, icon);

  // With h 172, edge is 8.6 and icon 137.6, so the words start 163.4 pixels into the panel.
  const float tx = x + 3 * edge + icon, tw = w - (tx - x) - 2 * edge;
  const char* why = trouble == PrefsTrouble::kOtherCopy ? "The game is open somewhere else too"
                                                        : "This device cannot keep it";
  NoticeWords(ctx, "Progress is not being saved", static_cast<int>(h * 0.26f), true, tx, y + edge,
              tw, h * 0.5f - edge, kNoticeInk);
  NoticeWords(ctx, why, static_cast<int>(h * 0.21f), false, tx, y + h * 0.5f, tw, h * 0.5f - edge,
              kNoticeInk);
}

}  // namespace tb::frontend
