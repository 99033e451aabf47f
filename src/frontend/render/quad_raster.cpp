#include "frontend/render/quad_raster.h"

#include <algorithm>
#include <cmath>
#include <glm/geometric.hpp>
#include <vector>

namespace tb::frontend {

namespace {

constexpr float kTau = 6.28318530718f;

// Narrows [lo, hi) of x so that base + slope * x stays within [min, max).
void ClampSpan(float base, float slope, float min, float max, float& lo, float& hi) {
  if (std::fabs(slope) < 1e-12f) {
    if (base < min || base >= max) hi = lo;
    return;
  }
  float a = (min - base) / slope;
  float b = (max - base) / slope;
  if (a > b) std::swap(a, b);
  lo = std::max(lo, a);
  hi = std::min(hi, b);
}

float Wrap(float t) {
  return t - std::floor(t);
}

struct Sampler {
  const Bitmap* tex;
  bool repeat;

  std::uint32_t Texel(int x, int y) const {
    if (repeat) {
      x %= tex->width;
      y %= tex->height;
      if (x < 0) x += tex->width;
      if (y < 0) y += tex->height;
    } else {
      x = std::clamp(x, 0, tex->width - 1);
      y = std::clamp(y, 0, tex->height - 1);
    }
    return tex->at(x, y);
  }

  std::uint32_t Nearest(float s, float t) const {
    if (repeat) {
      s = Wrap(s);
      t = Wrap(t);
    }
    return Texel(static_cast<int>(std::floor(s * tex->width)),
                 static_cast<int>(std::floor(t * tex->height)));
  }

  std::uint32_t Linear(float s, float t) const {
    const float x = s * tex->width - 0.5f;
    const float y = t * tex->height - 0.5f;
    const float fx = std::floor(x);
    const float fy = std::floor(y);
    const int ix = static_cast<int>(fx);
    const int iy = static_cast<int>(fy);
    const auto wx = static_cast<std::uint32_t>((x - fx) * 256.0f);
    const auto wy = static_cast<std::uint32_t>((y - fy) * 256.0f);
    return Bilerp(Texel(ix, iy), Texel(ix + 1, iy), Texel(ix, iy + 1), Texel(ix + 1, iy + 1), wx,
                  wy);
  }
};

// Inside the radial fill: the angle from the start direction, clockwise, below the limit.
bool InRadial(float u, float v, float limit, int origin) {
  const float dx = u - 0.5f;
  const float dy = 0.5f - v;  // up is positive
  // Clockwise angle from "up".
  float a = std::atan2(dx, dy);
  if (a < 0) a += kTau;
  static constexpr float kStart[4] = {0.5f, 0.25f, 0.0f, 0.75f};  // bottom, right, top, left
  a = a / kTau - kStart[origin & 3];
  if (a < 0) a += 1.0f;
  return a < limit;
}

// Axis-aligned quads (nearly every user-interface graphic): u depends on x only and v on y
// only, so texel columns and rows are found once per quad instead of once per pixel.
struct AxisTap {
  int i0 = 0, i1 = 0;   // texel index and its right/lower neighbour
  std::uint32_t w = 0;  // weight of i1, 0 to 256 (0 when sampling nearest)
};

int WrapIndex(int i, int n, bool repeat) {
  if (repeat) {
    i %= n;
    return i < 0 ? i + n : i;
  }
  return std::clamp(i, 0, n - 1);
}

AxisTap TapAt(float s, int n, bool repeat, bool nearest) {
  if (repeat) s = Wrap(s);
  AxisTap tap;
  if (nearest) {
    tap.i0 = tap.i1 = WrapIndex(static_cast<int>(std::floor(s * n)), n, repeat);
    return tap;
  }
  const float x = s * n - 0.5f;
  const float f = std::floor(x);
  tap.i0 = WrapIndex(static_cast<int>(f), n, repeat);
  tap.i1 = WrapIndex(static_cast<int>(f) + 1, n, repeat);
  tap.w = static_cast<std::uint32_t>((x - f) * 256.0f);
  return tap;
}

// A row of texels copied one for one (a picture drawn at the size it was made): no branch
// per pixel, so vector code.
template <bool kTinted>
void CopyRow(std::uint32_t* __restrict out, int n, const std::uint32_t* __restrict texels,
             const Tint& tint) {
  for (int i = 0; i < n; ++i) {
    if constexpr (kTinted) {
      out[i] = BlendOverAlways(out[i], Modulate(texels[i], tint));
    } else {
      out[i] = BlendOverAlways(out[i], texels[i]);
    }
  }
}

// One row of an axis-aligned textured quad; the choices are made once per row, not per pixel.
// `consecutive`: nearest texels one after another (no wrap within the row).
template <bool kNearest, bool kTinted>
void AxisRow(std::uint32_t* out, int n, const AxisTap* columns, bool consecutive,
             const std::uint32_t* r0, const std::uint32_t* r1, std::uint32_t row_weight,
             const Tint& tint) {
  if constexpr (kNearest) {
    if (consecutive) {
      CopyRow<kTinted>(out, n, r0 + columns[0].i0, tint);
      return;
    }
  }
  for (int i = 0; i < n; ++i) {
    const AxisTap& c = columns[i];
    std::uint32_t texel;
    if constexpr (kNearest) {
      texel = r0[c.i0];
    } else {
      texel = Bilerp(r0[c.i0], r0[c.i1], r1[c.i0], r1[c.i1], c.w, row_weight);
    }
    if (texel == 0) continue;
    if constexpr (kTinted) texel = Modulate(texel, tint);
    out[i] = BlendOver(out[i], texel);
  }
}

void DrawAxisAligned(Framebuffer& frame, const ScreenQuad& q, const QuadStyle& style,
                     const PixelRect& clip, int y_begin, int y_end, bool plain, bool nearest) {
  const float iu = 1.0f / q.axis_u.x;  // quad u per pixel
  const float iv = 1.0f / q.axis_v.y;
  const glm::vec4 cov = style.coverage;
  const float u0 = iu * (0.5f - q.origin.x);
  float lo = static_cast<float>(clip.x0), hi = static_cast<float>(clip.x1);
  ClampSpan(u0, iu, cov.x, cov.z, lo, hi);
  const int x_begin = std::max(clip.x0, static_cast<int>(std::ceil(lo - 1e-4f)));
  const int x_end = std::min(clip.x1, static_cast<int>(std::ceil(hi - 1e-4f)));
  if (x_begin >= x_end) return;
  const Tint tint = MakeTint(style.tint);
  const std::uint32_t solid = Modulate(0xffffffffu, tint);

  thread_local std::vector<AxisTap> columns;
  const Bitmap* tex = style.texture;
  const float du = style.uv.z - style.uv.x;
  const float dv = style.uv.w - style.uv.y;
  bool consecutive = nearest;
  if (!plain) {
    columns.resize(static_cast<std::size_t>(x_end - x_begin));
    for (int x = x_begin; x < x_end; ++x) {
      columns[x - x_begin] =
          TapAt(style.uv.x + du * (u0 + iu * x), tex->width, style.repeat, nearest);
      consecutive = consecutive && columns[x - x_begin].i0 == columns[0].i0 + (x - x_begin);
    }
  }
  for (int y = y_begin; y < y_end; ++y) {
    const float v = iv * (y + 0.5f - q.origin.y);
    if (v < cov.y || v >= cov.w) continue;
    std::uint32_t* out = frame.row(y) + x_begin;
    const int n = x_end - x_begin;
    if (plain) {
      if ((solid >> 24) == 255) {
        std::fill(out, out + n, solid);
      } else {
        for (int i = 0; i < n; ++i) out[i] = BlendOverAlways(out[i], solid);
      }
      continue;
    }
    const AxisTap row = TapAt(style.uv.y + dv * v, tex->height, style.repeat, nearest);
    const std::uint32_t* r0 = tex->pixels.data() + static_cast<std::size_t>(row.i0) * tex->width;
    const std::uint32_t* r1 = tex->pixels.data() + static_cast<std::size_t>(row.i1) * tex->width;
    const bool tinted = !tint.identity();
    const AxisTap* c = columns.data();
    if (nearest) {
      tinted ? AxisRow<true, true>(out, n, c, consecutive, r0, r1, row.w, tint)
             : AxisRow<true, false>(out, n, c, consecutive, r0, r1, row.w, tint);
    } else {
      tinted ? AxisRow<false, true>(out, n, c, false, r0, r1, row.w, tint)
             : AxisRow<false, false>(out, n, c, false, r0, r1, row.w, tint);
    }
  }
}

}  // namespace

Tint MakeTint(const glm::vec4& c) {
  auto ch = [](float v) { return static_cast<std::uint32_t>(std::clamp(v, 0.0f, 1.0f) * 256.0f); };
  const float a = std::clamp(c.w, 0.0f, 1.0f);
  return {ch(a), ch(c.x * a), ch(c.y * a), ch(c.z * a)};
}

void DrawQuad(Framebuffer& frame, const ScreenQuad& q, const QuadStyle& style) {
  if (style.tint.w <= 0.0f) return;
  if (style.radial == 0.0f) return;  // an empty radial fill
  const float det = q.axis_u.x * q.axis_v.y - q.axis_u.y * q.axis_v.x;
  if (std::fabs(det) < 1e-6f) return;
  // Screen -> quad units: (u, v) = inv * (p - origin).
  const float ia = q.axis_v.y / det, ib = -q.axis_v.x / det;
  const float ic = -q.axis_u.y / det, id = q.axis_u.x / det;

  PixelRect clip = style.clip;
  if (clip.x1 <= clip.x0 || clip.y1 <= clip.y0) clip = {0, 0, frame.width(), frame.height()};
  clip.x0 = std::max(clip.x0, 0);
  clip.y0 = std::max(clip.y0, 0);
  clip.x1 = std::min(clip.x1, frame.width());
  clip.y1 = std::min(clip.y1, frame.height());

  const glm::vec2 corners[4] = {q.origin, q.origin + q.axis_u, q.origin + q.axis_v,
                                q.origin + q.axis_u + q.axis_v};
  float minx = corners[0].x, maxx = minx, miny = corners[0].y, maxy = miny;
  for (const auto& c : corners) {
    minx = std::min(minx, c.x);
    maxx = std::max(maxx, c.x);
    miny = std::min(miny, c.y);
    maxy = std::max(maxy, c.y);
  }
  const int y_begin = std::max(clip.y0, static_cast<int>(std::floor(miny)));
  const int y_end = std::min(clip.y1, static_cast<int>(std::ceil(maxy)));
  if (y_begin >= y_end) return;

  const glm::vec4 cov = style.coverage;
  const Tint tint = MakeTint(style.tint);
  const bool plain = !style.texture || style.texture->empty();
  const std::uint32_t solid = Modulate(0xffffffffu, tint);
  const Sampler sampler{style.texture, style.repeat};
  const float du = style.uv.z - style.uv.x;
  const float dv = style.uv.w - style.uv.y;

  // Axis-aligned at one texel per pixel: copy texels without filtering (the common case for
  // sprites and text drawn at the size they were made for).
  bool nearest = false;
  if (!plain) {
    const float tx = std::fabs(q.axis_u.x) / (style.texture->width * std::fabs(du));
    const float ty = std::fabs(q.axis_v.y) / (style.texture->height * std::fabs(dv));
    nearest = std::fabs(q.axis_u.y) < 1e-3f && std::fabs(q.axis_v.x) < 1e-3f &&
              std::fabs(tx - 1.0f) < 0.01f && std::fabs(ty - 1.0f) < 0.01f;
  }

  const bool whole_turn = style.radial < 0.0f || style.radial >= 1.0f;
  // A skew under a ten-thousandth of a pixel across the quad is no skew.
  if (whole_turn && std::fabs(q.axis_u.y) < 1e-4f && std::fabs(q.axis_v.x) < 1e-4f) {
    DrawAxisAligned(frame, q, style, clip, y_begin, y_end, plain, nearest);
    return;
  }

  for (int y = y_begin; y < y_end; ++y) {
    const float py = y + 0.5f - q.origin.y;
    // u(x) = u0 + ia * x, v(x) = v0 + ic * x for pixel centres x + 0.5.
    const float u0 = ia * (0.5f - q.origin.x) + ib * py;
    const float v0 = ic * (0.5f - q.origin.x) + id * py;
    float lo = static_cast<float>(clip.x0), hi = static_cast<float>(clip.x1);
    ClampSpan(u0, ia, cov.x, cov.z, lo, hi);
    ClampSpan(v0, ic, cov.y, cov.w, lo, hi);
    const int x_begin = std::max(clip.x0, static_cast<int>(std::ceil(lo - 1e-4f)));
    const int x_end = std::min(clip.x1, static_cast<int>(std::ceil(hi - 1e-4f)));
    std::uint32_t* out = frame.row(y);
    for (int x = x_begin; x < x_end; ++x) {
      const float u = u0 + ia * x;
      const float v = v0 + ic * x;
      if (style.radial >= 0.0f && style.radial < 1.0f &&
          !InRadial(u, v, style.radial, style.radial_origin)) {
        continue;
      }
      std::uint32_t c;
      if (plain) {
        c = solid;
      } else {
        const float s = style.uv.x + du * u;
        const float t = style.uv.y + dv * v;
        c = nearest ? sampler.Nearest(s, t) : sampler.Linear(s, t);
        if (!tint.identity()) c = Modulate(c, tint);
      }
      out[x] = BlendOver(out[x], c);
    }
  }
}

}  // namespace tb::frontend
