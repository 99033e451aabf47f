/*
 * Lays out and paints the waiting notice from primitive discs, bars and rectangles. Paint gets the
 * box from Rect, and the centre helpers work from that same box, so the picture scales as one
 * piece. It keeps no state between frames: the wait time read from the world decides whether it
 * shows and which dot is lit.
 */
#include "frontend/render/arrival_notice.h"

#include <algorithm>
#include <cmath>

#include "engine/world.h"
#include "frontend/render/notice_parts.h"

namespace tb::frontend {
namespace {

constexpr glm::vec4 kArrivalCloud{0.86f, 0.93f, 1.0f, 1.0f};
constexpr glm::vec4 kArrivalNo{0.92f, 0.18f, 0.20f, 1.0f};
constexpr glm::vec4 kArrivalInk{1.0f, 1.0f, 1.0f, 1.0f};
constexpr glm::vec4 kArrivalDotOff{0.45f, 0.42f, 0.55f, 1.0f};

}  // namespace

// Integer arithmetic, rounding down: 1080 x 1920 gives w = 648, h = 401 and the box {216, 806,
// 864, 1207}.
PixelRect ArrivalNotice::Rect(int width, int height) {
  const int w = width * 6 / 10, h = w * 62 / 100;
  const int x0 = (width - w) / 2, y0 = height * 42 / 100;
  return {x0, y0, x0 + w, y0 + h};
}

glm::vec2 ArrivalNotice::CloudCentre(const PixelRect& r) {
  const float w = static_cast<float>(r.x1 - r.x0);
  return {static_cast<float>(r.x0) + w * 0.5f, static_cast<float>(r.y0) + w * 0.22f};
}

glm::vec2 ArrivalNotice::BadgeCentre(const PixelRect& r) {
  const float w = static_cast<float>(r.x1 - r.x0);
  return CloudCentre(r) + glm::vec2(w * 0.20f, w * 0.08f);
}

// Dots 0, 1 and 2 land at 0.41, 0.50 and 0.59 of the width, so dot 1 is centred.
glm::vec2 ArrivalNotice::DotCentre(const PixelRect& r, int dot) {
  const float w = static_cast<float>(r.x1 - r.x0);
  return {static_cast<float>(r.x0) + w * (0.5f + 0.09f * static_cast<float>(dot - 1)),
          static_cast<float>(r.y0) + w * 0.44f};
}

void ArrivalNotice::Paint(PaintContext& ctx) const {
  const double waited = ctx.world.arrival_wait();
  if (waited < kShowAfter) return;
  DrawTarget& frame = ctx.frame;
  const PixelRect r = Rect(frame.width(), frame.height());
  const float x = static_cast<float>(r.x0), y = static_cast<float>(r.y0);
  const float w = static_cast<float>(r.x1 - r.x0), h = static_cast<float>(r.y1 - r.y0);
  NoticePanel(frame, x, y, w, h, std::max(2.0f, w * 0.012f), kNoticeEdge, kNoticePanel);

  // A cloud: three puffs on a flat foot.
  const glm::vec2 c = CloudCentre(r);
  NoticeDisc(frame, c + glm::vec2(-w * 0.15f, w * 0.03f), w * 0.09f, kArrivalCloud);
  NoticeDisc(frame, c + glm::vec2(w * 0.14f, w * 0.02f), w * 0.10f, kArrivalCloud);
  NoticeDisc(frame, c + glm::vec2(0.0f, -w * 0.03f), w * 0.13f, kArrivalCloud);
  // The foot runs between the outer puffs' centres and ends at 0.12 w below c, level with the
  // bottoms of both.
  FillRect(frame, c.x - w * 0.15f, c.y + w * 0.03f, w * 0.29f, w * 0.09f, kArrivalCloud);
  // Its red "no" badge, ringed in the panel's colour so that it stands off the cloud.
  const glm::vec2 b = BadgeCentre(r);
  const float br = w * 0.07f;
  // Drawn before the red disc, which leaves 0.18 br of it showing as the ring.
  NoticeDisc(frame, b, br * 1.18f, kNoticePanel);
  NoticeDisc(frame, b, br, kArrivalNo);
  const float arm = br * 0.5f;
  NoticeBar(frame, b + glm::vec2(-arm, -arm), b + glm::vec2(arm, arm), br * 0.3f, kArrivalInk);
  NoticeBar(frame, b + glm::vec2(arm, -arm), b + glm::vec2(-arm, arm), br * 0.3f, kArrivalInk);

  // Three dots, one lit at a time, left to right: still waiting.
  const int lit = static_cast<int>(std::fmod((waited - kShowAfter) / kDotTime, 3.0));
  // After 3.5 s, 0.5 / 0.4 = 1.25 lights dot 1. The early return keeps the fmod operand from being
  // negative, so lit stays within 0 to 2.
  for (int dot = 0; dot < 3; ++dot) {
    NoticeDisc(frame, DotCentre(r, dot), w * 0.025f, dot == lit ? kNoticeEdge : kArrivalDotOff);
  }
  NoticeWords(ctx, "Waiting for the internet", static_cast<int>(w * 0.055f), true, x + w * 0.05f,
              y + w * 0.49f, w * 0.9f, h - w * 0.49f - w * 0.03f, kArrivalInk, true);
}

}  // namespace tb::frontend
