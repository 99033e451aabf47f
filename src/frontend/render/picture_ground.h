// Pictures that are mostly one plain colour with marks on it (pop-it's backdrop: soft dots on
// a pale ground). Drawn over a large part of the screen, such a picture costs a texture read
// for every pixel, though most of them show the ground: on a CPU rasteriser a full-screen
// textured pass costs several times a clear of the same pixels. FindGround finds, once when the
// picture is sent, its ground and the rectangles its marks lie in; LayOutMarks then finds
// where the marks show on a screen rectangle the picture is stretched over (along the
// screen's axes): the ground can be the clear's colour, and only the marks need drawing.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "frontend/render/framebuffer.h"

namespace tb::frontend {

// Texels [x0, x1) x [y0, y1).
struct TexelRect {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool operator==(const TexelRect&) const = default;
};

struct PictureGround {
  std::uint32_t texel = 0;  // the ground, as the picture holds it (premultiplied ARGB)
  // Every texel not of the ground lies in one of these, and so do the texels around it (so
  // that a sample at or next to a mark, nearest or mixed, reads it only inside one): the
  // marked rows in bands, each band's marked columns in runs. None: the picture is plain.
  std::vector<TexelRect> marks;
  double share = 0;  // of the picture's texels inside marks
};

// The ground and the marks of `b` (`wrap`: it repeats, so the texels around one at an edge
// are those at the other edge); none when no colour holds more than half of the texels, or
// the marks take more than `most_share` of them.
std::optional<PictureGround> FindGround(const Bitmap& b, bool wrap, double most_share);

// A rectangle of frame pixels with the picture's texel coordinates at its corners.
struct MarkRect {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  double s0 = 0, t0 = 0, s1 = 0, t1 = 0;  // texels at (x0, y0) and (x1, y1)
};

// The picture of `width` x `height` texels drawn over the frame pixels [x0, x1) x [y0, y1)
// with x = ax + bx * s and y = ay + by * t at texel coordinates s, t (repeated when `wrap`;
// else the rectangle must show none of the picture's outside): the rectangles of it that
// show its marks, within the rectangle. A pixel outside them reads only the ground, sampled
// at its nearest texel or as a mix. False (and none) when the rectangle is empty, the map is
// not one, a picture that does not repeat would show beyond its edges, or there would be
// more than `most_rects`.
bool LayOutMarks(const PictureGround& ground, int width, int height, bool wrap, double ax,
                 double bx, double ay, double by, float x0, float y0, float x1, float y1,
                 std::size_t most_rects, std::vector<MarkRect>& marks);

}  // namespace tb::frontend
