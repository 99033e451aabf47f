/*
 * Draws the simple shapes and words of a notice straight onto the frame, in the order they are
 * called. Panels are two filled rectangles, while bars and discs are quads given by an origin and
 * two edge vectors, the disc adding a shared white texture that the tint colours. Words are laid
 * out first, then placed by their measured size.
 */
#include "frontend/render/notice_parts.h"

#include <algorithm>
#include <cmath>

namespace tb::frontend {
namespace {

// A white disc filling its square, its edge smoothed over about a pixel at the size it is
// usually drawn; made once, tinted and scaled by each draw.
const Bitmap& Disc() {
  // A static local, so the pointer that NoticeDisc puts in its style stays valid between draws and
  // the serial is taken once.
  static const Bitmap disc = [] {
    constexpr int kSide = 64;
    Bitmap b(kSide, kSide);
    const float r = kSide * 0.5f;
    for (int y = 0; y < kSide; ++y) {
      for (int x = 0; x < kSide; ++x) {
        const float dx = static_cast<float>(x) + 0.5f - r, dy = static_cast<float>(y) + 0.5f - r;
        // Texel (63, 31) lies about 31.5 from the centre, so with r = 32 its cover is about 0.5
        // and a is 126.
        const float cover = std::clamp(r - std::sqrt(dx * dx + dy * dy), 0.0f, 1.0f);
        const auto a = static_cast<std::uint32_t>(std::lround(cover * 255.0f));
        b.at(x, y) = a << 24 | a << 16 | a << 8 | a;  // premultiplied white
      }
    }
    b.serial = NewSerial();
    return b;
  }();
  return disc;
}

}  // namespace

void NoticePanel(DrawTarget& frame, float x, float y, float w, float h, float edge,
                 const glm::vec4& edge_colour, const glm::vec4& fill) {
  // The edge colour covers the whole rectangle, so it has to go down before the fill.
  FillRect(frame, x, y, w, h, edge_colour);
  FillRect(frame, x + edge, y + edge, w - 2 * edge, h - 2 * edge, fill);
}

void NoticeBar(DrawTarget& frame, glm::vec2 a, glm::vec2 b, float thickness,
               const glm::vec4& colour) {
  const glm::vec2 along = b - a;
  const float length = std::sqrt(along.x * along.x + along.y * along.y);
  // A bar with no length has no direction, and the division below would be by zero.
  if (length <= 0.0f) return;
  // From (0, 0) to (10, 0) with thickness 4, across is (0, 4) and the origin (0, -2), which
  // centres the bar on its line.
  const glm::vec2 across = glm::vec2(-along.y, along.x) * (thickness / length);
  ScreenQuad q;
  q.origin = a - across * 0.5f;
  q.axis_u = along;
  q.axis_v = across;
  QuadStyle style;
  style.tint = colour;
  DrawQuad(frame, q, style);
}

void NoticeDisc(DrawTarget& frame, glm::vec2 c, float radius, const glm::vec4& colour) {
  ScreenQuad q;
  q.origin = c - glm::vec2(radius);
  q.axis_u = {2 * radius, 0.0f};
  q.axis_v = {0.0f, 2 * radius};
  QuadStyle style;
  style.texture = &Disc();
  style.tint = colour;
  DrawQuad(frame, q, style);
}

void NoticeWords(PaintContext& ctx, const std::string& words, int size, bool bold, float x, float y,
                 float w, float h, const glm::vec4& ink, bool centred) {
  TextRequest req;
  req.text = words;
  req.size = size;
  req.bold = bold;
  req.box_width = static_cast<int>(w);
  req.box_height = static_cast<int>(h);
  const TextRun& run = ctx.text.Layout(req);
  if (run.empty()) return;
  // A run 120 wide in a box of 200 starts 40 in.
  const float left = centred ? x + (w - static_cast<float>(run.width)) / 2 : x;
  ctx.text.Draw(ctx.frame, run, {left, y + (h - static_cast<float>(run.height)) / 2}, {1.0f, 0.0f},
                {0.0f, 1.0f}, ink);
}

}  // namespace tb::frontend
