#include "frontend/render/picture_ground.h"

#include <algorithm>
#include <cmath>

namespace tb::frontend {

namespace {

// `in` with each set entry's neighbours set too (round the ends when `wrap`).
std::vector<char> Widen(const std::vector<char>& in, bool wrap) {
  const int n = static_cast<int>(in.size());
  std::vector<char> out(in.size(), 0);
  for (int i = 0; i < n; ++i) {
    if (!in[static_cast<std::size_t>(i)]) continue;
    for (int k = i - 1; k <= i + 1; ++k) {
      const int at = wrap ? (k + n) % n : k;
      if (at >= 0 && at < n) out[static_cast<std::size_t>(at)] = 1;
    }
  }
  return out;
}

// Each run of set entries of `set`, as [begin, end).
template <typename Visit>
void ForEachRun(const std::vector<char>& set, Visit visit) {
  const int n = static_cast<int>(set.size());
  for (int i = 0; i < n;) {
    if (!set[static_cast<std::size_t>(i)]) {
      ++i;
      continue;
    }
    const int begin = i;
    while (i < n && set[static_cast<std::size_t>(i)]) ++i;
    visit(begin, i);
  }
}

}  // namespace

std::optional<PictureGround> FindGround(const Bitmap& b, bool wrap, double most_share) {
  if (b.empty() || b.pixels.size() != static_cast<std::size_t>(b.width) * b.height) {
    return std::nullopt;
  }
  // A colour held by more than half of the texels outvotes all the others together.
  std::uint32_t ground = b.pixels[0];
  std::size_t votes = 0;
  for (const std::uint32_t c : b.pixels) {
    if (votes == 0) {
      ground = c;
      votes = 1;
    } else {
      votes = c == ground ? votes + 1 : votes - 1;
    }
  }
  const auto held = static_cast<std::size_t>(std::count(b.pixels.begin(), b.pixels.end(), ground));
  if (2 * held <= b.pixels.size()) return std::nullopt;

  const int w = b.width, h = b.height;
  auto marked = [&](int x, int y) { return b.at(x, y) != ground; };
  std::vector<char> rows(static_cast<std::size_t>(h), 0);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w && !rows[static_cast<std::size_t>(y)]; ++x) {
      rows[static_cast<std::size_t>(y)] = marked(x, y) ? 1 : 0;
    }
  }
  rows = Widen(rows, wrap);
  PictureGround g;
  g.texel = ground;
  double inside = 0;
  ForEachRun(rows, [&](int ya, int yb) {
    // The columns marked in the band and in the rows next to it: a band at one edge of a
    // picture that repeats may hold only the rows next to marks at the other edge.
    std::vector<char> cols(static_cast<std::size_t>(w), 0);
    for (int r = ya - 1; r <= yb; ++r) {
      const int at = wrap ? (r + h) % h : r;
      if (at < 0 || at >= h) continue;
      for (int x = 0; x < w; ++x) {
        if (marked(x, at)) cols[static_cast<std::size_t>(x)] = 1;
      }
    }
    ForEachRun(Widen(cols, wrap), [&](int xa, int xb) {
      g.marks.push_back({xa, ya, xb, yb});
      inside += static_cast<double>(xb - xa) * (yb - ya);
    });
  });
  g.share = inside / static_cast<double>(b.pixels.size());
  if (g.share > most_share) return std::nullopt;
  return g;
}

bool LayOutMarks(const PictureGround& ground, int width, int height, bool wrap, double ax,
                 double bx, double ay, double by, float x0, float y0, float x1, float y1,
                 std::size_t most_rects, std::vector<MarkRect>& marks) {
  marks.clear();
  if (!(x1 > x0) || !(y1 > y0) || width <= 0 || height <= 0) return false;
  if (!(std::fabs(bx) > 1e-9) || !(std::fabs(by) > 1e-9) || !std::isfinite(ax + bx + ay + by)) {
    return false;
  }
  // The texels the rectangle shows.
  const double sa = (x0 - ax) / bx, sb = (x1 - ax) / bx;
  const double ta = (y0 - ay) / by, tb = (y1 - ay) / by;
  const double s_lo = std::min(sa, sb), s_hi = std::max(sa, sb);
  const double t_lo = std::min(ta, tb), t_hi = std::max(ta, tb);
  double i0 = 0, i1 = 0, j0 = 0, j1 = 0;  // the repeats shown
  if (wrap) {
    i0 = std::floor(s_lo / width);
    i1 = std::floor(s_hi / width);
    j0 = std::floor(t_lo / height);
    j1 = std::floor(t_hi / height);
  } else if (s_lo < -1e-3 || s_hi > width + 1e-3 || t_lo < -1e-3 || t_hi > height + 1e-3) {
    return false;  // the edge texels stretched beyond the picture are not laid out
  }
  if ((i1 - i0 + 1) * (j1 - j0 + 1) * static_cast<double>(ground.marks.size()) >
      static_cast<double>(most_rects)) {
    return false;
  }

  // A texel coordinate's place on the frame, and back (at the rectangle's edges).
  auto place = [](double a, double b, double s) { return static_cast<float>(a + b * s); };
  for (double j = j0; j <= j1; ++j) {
    for (double i = i0; i <= i1; ++i) {
      for (const TexelRect& m : ground.marks) {
        double s0 = i * width + m.x0, s1 = i * width + m.x1;
        double t0 = j * height + m.y0, t1 = j * height + m.y1;
        float mx0 = place(ax, bx, s0), mx1 = place(ax, bx, s1);
        float my0 = place(ay, by, t0), my1 = place(ay, by, t1);
        if (mx0 > mx1) {
          std::swap(mx0, mx1);
          std::swap(s0, s1);
        }
        if (my0 > my1) {
          std::swap(my0, my1);
          std::swap(t0, t1);
        }
        MarkRect r{std::max(mx0, x0),
                   std::max(my0, y0),
                   std::min(mx1, x1),
                   std::min(my1, y1),
                   s0,
                   t0,
                   s1,
                   t1};
        if (!(r.x1 > r.x0) || !(r.y1 > r.y0)) continue;
        if (r.x0 != mx0) r.s0 = (r.x0 - ax) / bx;
        if (r.x1 != mx1) r.s1 = (r.x1 - ax) / bx;
        if (r.y0 != my0) r.t0 = (r.y0 - ay) / by;
        if (r.y1 != my1) r.t1 = (r.y1 - ay) / by;
        marks.push_back(r);
      }
    }
  }

  return true;
}

}  // namespace tb::frontend
