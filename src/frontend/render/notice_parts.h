// What the notices drawn over the game (progress_notice.h, arrival_notice.h) are made of:
// their framed panel, bars, discs and short lines of words, all in pixels.
#pragma once

#include <string>

#include "frontend/render/paint_context.h"

namespace tb::frontend {

// Every notice's dark panel and warm edge, so that the game's notices look alike.
inline constexpr glm::vec4 kNoticePanel{0.13f, 0.11f, 0.20f, 0.92f};
inline constexpr glm::vec4 kNoticeEdge{1.0f, 0.80f, 0.25f, 1.0f};

// A panel of `fill` inside an edge of `edge` pixels of `edge_colour`.
void NoticePanel(DrawTarget& frame, float x, float y, float w, float h, float edge,
                 const glm::vec4& edge_colour, const glm::vec4& fill);
// A bar of `thickness` from a to b.
void NoticeBar(DrawTarget& frame, glm::vec2 a, glm::vec2 b, float thickness,
               const glm::vec4& colour);
// A round disc of `colour` with its centre at c.
void NoticeDisc(DrawTarget& frame, glm::vec2 c, float radius, const glm::vec4& colour);
// One line of words centred on its height in the box (and across it when `centred`), as
// large as `size`.
void NoticeWords(PaintContext& ctx, const std::string& words, int size, bool bold, float x, float y,
                 float w, float h, const glm::vec4& ink, bool centred = false);

}  // namespace tb::frontend
