#include "frontend/render/triangle_raster.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/compat.h"
#include "frontend/render/blend.h"

namespace tb::frontend {

namespace {

// Index of this file:
//   clipping and projection    (Lerp, ToScreen)
//   edges                      (Edge, SpanOf: which pixels of a row a triangle owns)
//   attributes                 (Plane: depth, colour and texture coordinates per pixel)
//   sampling and blending      (SampleBilinear, AddColor, Put)
//   filling                    (FillRows, one copy per way of shading)
//
// Everything per pixel is plain float and integer arithmetic on locals: no vector types, no
// library calls, and the small helpers always inlined, so that a debug build, which inlines
// nothing else, still draws a frame quickly.

ClipVertex Lerp(const ClipVertex& a, const ClipVertex& b, float t) {
  return {a.position + (b.position - a.position) * t, a.color + (b.color - a.color) * t,
          a.uv + (b.uv - a.uv) * t};
}

struct ScreenVertex {
  float x, y, z, iw;  // screen position, depth, 1/w
  float color[4];     // premultiplied r, g, b, a
  float uv[2];
  bool in_unit;  // every colour channel within 0 to 1
};

ScreenVertex ToScreen(const ClipVertex& v, int width, int height) {
  const float iw = 1.0f / v.position.w;
  const glm::vec4& c = v.color;
  return {(v.position.x * iw * 0.5f + 0.5f) * width,
          (0.5f - v.position.y * iw * 0.5f) * height,
          v.position.z * iw,
          iw,
          {c.x, c.y, c.z, c.w},
          {v.uv.x, v.uv.y},
          std::min(std::min(c.x, c.y), std::min(c.z, c.w)) >= 0.0f &&
              std::max(std::max(c.x, c.y), std::max(c.z, c.w)) <= 1.0f};
}

// ---- Edges ----
//
// E(x, y) = a * x + (b * y + c), positive inside. Two triangles that share an edge must give
// each pixel on it to exactly one of them, or the background shows through as a crack (or a
// see-through pixel is blended twice). So an edge is always set up from its endpoints in one
// fixed order and negated for the other direction: negation is exact in floating point, so
// the neighbour across the edge computes exactly -E at every pixel centre, and a centre that
// lies exactly on the edge (E == 0) goes to one side only, by the top-left rule.
struct Edge {
  float a = 0, b = 0, c = 0;
  float inv_a = 0;         // 1 / a (0 when a is 0): only ever a first guess of a span's end
  bool owns_zero = false;  // top-left rule: a pixel centre exactly on this edge is inside
};

Edge MakeEdge(const ScreenVertex& p, const ScreenVertex& q) {
  const bool flip = q.y < p.y || (q.y == p.y && q.x < p.x);
  const ScreenVertex& s = flip ? q : p;
  const ScreenVertex& t = flip ? p : q;
  Edge e;
  e.a = -(t.y - s.y);
  e.b = t.x - s.x;
  e.c = -(e.a * s.x + e.b * s.y);
  if (flip) {
    e.a = -e.a;
    e.b = -e.b;
    e.c = -e.c;
  }
  // Top-left rule (y down): a top edge is horizontal going right, a left edge goes up.
  e.owns_zero = (q.y == p.y && q.x > p.x) || (q.y < p.y);
  e.inv_a = e.a == 0 ? 0.0f : 1.0f / e.a;
  return e;
}

// floor and ceil of values known to be at least 0 (and within int range); the library calls
// cost more than the rest of a span's setup.
[[gnu::always_inline]] inline int FloorPositive(float x) {
  return static_cast<int>(x);
}
[[gnu::always_inline]] inline int CeilToInt(float x) {
  const int i = static_cast<int>(x);
  return static_cast<float>(i) < x ? i + 1 : i;
}

[[gnu::always_inline]] inline bool Inside(float e, bool owns_zero) {
  return e > 0 || (e == 0 && owns_zero);
}

// For one row (row_part = b * py + c), narrows [lo, hi) to the pixels whose centres this edge
// keeps. a * px + row_part is monotonic in px, so what an edge keeps of a row is one run of
// pixels: its end is guessed from the root and then settled with the same test the
// neighbouring triangle uses, so that both agree on every pixel whatever the guess.
[[gnu::always_inline]] inline bool Keeps(const Edge& e, float row_part, int x) {
  return Inside(e.a * (static_cast<float>(x) + 0.5f) + row_part, e.owns_zero);
}

[[gnu::always_inline]] inline void NarrowSpan(const Edge& e, float row_part, int& lo, int& hi) {
  if (e.a == 0) {
    if (!Inside(row_part, e.owns_zero)) hi = lo;
    return;
  }
  // E = 0 at the pixel centre x + 0.5 = -row_part / a.
  float root = -row_part * e.inv_a - 0.5f;
  if (root != root) {
    root = -row_part / e.a - 0.5f;  // 1 / a overflowed (a tiny a)
    if (root != root) {             // not a number: an edge of overflowed corners keeps nothing
      hi = lo;
      return;
    }
  }
  const float flo = static_cast<float>(lo), fhi = static_cast<float>(hi);
  // lo >= 0, so a root between lo and hi is positive.
  if (e.a > 0) {  // keeps x >= the boundary
    int x = root <= flo ? lo : (root >= fhi ? hi : CeilToInt(root));
    while (x > lo && Keeps(e, row_part, x - 1)) --x;
    while (x < hi && !Keeps(e, row_part, x)) ++x;
    lo = x;
  } else {  // keeps x < the boundary
    int x = root <= flo ? lo : (root >= fhi ? hi : FloorPositive(root) + 1);
    while (x < hi && Keeps(e, row_part, x)) ++x;
    while (x > lo && !Keeps(e, row_part, x - 1)) --x;
    hi = x;
  }
}

// ---- Attributes ----
//
// A value across the triangle as a plane in screen space: at pixel x of a row it is
// row + dx * x. Perspective-correct values interpolate value / w and 1 / w this way.
struct Plane {
  float dx = 0, dy = 0;
  float at0 = 0;  // the value at (0.5, 0.5)

  float Row(float py) const { return at0 + dy * (py - 0.5f); }
};

struct PlaneSetup {
  const ScreenVertex* v[3];
  float inv_area;

  [[gnu::always_inline]] inline Plane Of(float a0, float a1, float a2) const {
    const float d1x = v[1]->x - v[0]->x, d1y = v[1]->y - v[0]->y;
    const float d2x = v[2]->x - v[0]->x, d2y = v[2]->y - v[0]->y;
    const float da1 = a1 - a0, da2 = a2 - a0;
    Plane p;
    p.dx = (da1 * d2y - da2 * d1y) * inv_area;
    p.dy = (da2 * d1x - da1 * d2x) * inv_area;
    p.at0 = a0 + p.dx * (0.5f - v[0]->x) + p.dy * (0.5f - v[0]->y);
    return p;
  }
};

// ---- Sampling and blending ----

[[gnu::always_inline]] inline int FloorToInt(float x) {
  const int i = static_cast<int>(x);
  return static_cast<float>(i) > x ? i - 1 : i;
}

// t - floor(t) for texture coordinates that wrap.
[[gnu::always_inline]] inline float Fraction(float t) {
  if (t > -8388608.0f && t < 8388608.0f) {  // |t| < 2^23: the int round trip is exact
    return t - static_cast<float>(FloorToInt(t));
  }
  return t != t ? 0.0f : t - std::floor(t);  // NaN samples the first texel
}

// Bilinear sample of premultiplied texels at texture coordinates (s, t), texel centres at
// half texels; wrapping (tiles) or clamped to the edge (sprites).
inline std::uint32_t SampleBilinear(const Bitmap& tex, float s, float t, bool repeat) {
  if (repeat) {
    s = Fraction(s);
    t = Fraction(t);
  }
  const int w = tex.width, h = tex.height;
  float x = s * static_cast<float>(w) - 0.5f;
  float y = t * static_cast<float>(h) - 0.5f;
  // Far outside (or not a number) only the clamp to the edge matters.
  x = x != x ? 0.0f : (x < -4.0f ? -4.0f : (x > w + 4.0f ? w + 4.0f : x));
  y = y != y ? 0.0f : (y < -4.0f ? -4.0f : (y > h + 4.0f ? h + 4.0f : y));
  int x0 = FloorToInt(x), y0 = FloorToInt(y);
  const auto wx = static_cast<std::uint32_t>((x - static_cast<float>(x0)) * 256.0f);
  const auto wy = static_cast<std::uint32_t>((y - static_cast<float>(y0)) * 256.0f);
  int x1 = x0 + 1, y1 = y0 + 1;
  if (repeat) {  // x0 >= -1 and x1 <= w here
    x0 = x0 < 0 ? x0 + w : x0;
    x1 = x1 >= w ? x1 - w : x1;
    y0 = y0 < 0 ? y0 + h : y0;
    y1 = y1 >= h ? y1 - h : y1;
  } else {
    x0 = x0 < 0 ? 0 : (x0 >= w ? w - 1 : x0);
    x1 = x1 < 0 ? 0 : (x1 >= w ? w - 1 : x1);
    y0 = y0 < 0 ? 0 : (y0 >= h ? h - 1 : y0);
    y1 = y1 < 0 ? 0 : (y1 >= h ? h - 1 : y1);
  }
  const std::uint32_t* r0 = tex.pixels.data() + static_cast<std::size_t>(y0) * w;
  const std::uint32_t* r1 = tex.pixels.data() + static_cast<std::size_t>(y1) * w;
  return Bilerp(r0[x0], r0[x1], r1[x0], r1[x1], wx, wy);
}

// floor of a double well within the int64 range (checked by the callers), without the
// library call.
[[gnu::always_inline]] inline std::int64_t FloorToInt64(double x) {
  const auto i = static_cast<std::int64_t>(x);
  return static_cast<double>(i) > x ? i - 1 : i;
}

// v mod m for m > 0, in [0, m): a mask when m is a power of two (the usual texture), else
// a division.
[[gnu::always_inline]] inline std::int64_t WrapInto(std::int64_t v, std::int64_t m) {
  if ((m & (m - 1)) == 0) return v & (m - 1);
  v %= m;
  return v < 0 ? v + m : v;
}

// Affine texturing (no perspective) steps texel coordinates in 32.32 fixed point, set up
// once per triangle: a row starts with two multiplies and a pixel costs two additions instead
// of the multiplies, floors and wraps of a lookup. The coordinates are those of
// SampleBilinear (texel centres at half texels), so both give the same texels and weights,
// short of the last bits.
struct TexelWalk {
  static constexpr double kOne = 4294967296.0;  // 1.0 in 32.32
  // At pixel (0, 0); per pixel to the right (dx) and per row down (row).
  std::int64_t x0 = 0, y0 = 0, x_dx = 0, y_dx = 0, x_row = 0, y_row = 0;
  std::int64_t wrap_x = 0, wrap_y = 0;  // the texture's size in 32.32, when it repeats
  std::int64_t x = 0, y = 0;            // where the walk is now

  // From the texture coordinate planes (texture units) plus an offset. False where the
  // numbers leave the walk's range (or are not numbers): SampleBilinear then serves.
  bool Setup(const Bitmap& tex, const Plane& u, const Plane& v, double off_u, double off_v,
             bool repeat) {
    const double w = tex.width, h = tex.height;
    const double fx = (u.at0 + off_u) * w - 0.5, fy = (v.at0 + off_v) * h - 0.5;
    const double fdx = u.dx * w, fdy = v.dx * h, frx = u.dy * w, fry = v.dy * h;
    if (!(std::fabs(fx) < 1e7 && std::fabs(fy) < 1e7 && std::fabs(fdx) < 1e4 &&
          std::fabs(fdy) < 1e4 && std::fabs(frx) < 1e4 && std::fabs(fry) < 1e4)) {
      return false;
    }
    if (repeat) {
      if (!(std::fabs(fdx) < w && std::fabs(fdy) < h)) return false;  // at most one wrap a step
      wrap_x = static_cast<std::int64_t>(tex.width) << 32;
      wrap_y = static_cast<std::int64_t>(tex.height) << 32;
    }
    x0 = FloorToInt64(fx * kOne);
    y0 = FloorToInt64(fy * kOne);
    x_dx = static_cast<std::int64_t>(fdx * kOne);
    y_dx = static_cast<std::int64_t>(fdy * kOne);
    x_row = static_cast<std::int64_t>(frx * kOne);
    y_row = static_cast<std::int64_t>(fry * kOne);
    return true;
  }

  // Puts the walk at pixel (px, py).
  [[gnu::always_inline]] inline void Start(int px, int py, bool repeat) {
    x = x0 + x_dx * px + x_row * py;
    y = y0 + y_dx * px + y_row * py;
    if (repeat) {
      x = WrapInto(x, wrap_x);
      y = WrapInto(y, wrap_y);
    }
  }

  // One pixel to the right.
  [[gnu::always_inline]] inline void Step(bool repeat) {
    x += x_dx;
    y += y_dx;
    if (repeat) {
      x = x >= wrap_x ? x - wrap_x : (x < 0 ? x + wrap_x : x);
      y = y >= wrap_y ? y - wrap_y : (y < 0 ? y + wrap_y : y);
    }
  }

  [[gnu::always_inline]] inline std::uint32_t Sample(const std::uint32_t* texels, int w, int h,
                                                     bool repeat) const {
    int x0i = static_cast<int>(x >> 32), y0i = static_cast<int>(y >> 32);
    const auto wx = static_cast<std::uint32_t>(x >> 24) & 0xffu;
    const auto wy = static_cast<std::uint32_t>(y >> 24) & 0xffu;
    int x1i = x0i + 1, y1i = y0i + 1;
    if (repeat) {  // 0 <= x0i < w here
      x1i = x1i == w ? 0 : x1i;
      y1i = y1i == h ? 0 : y1i;
    } else {
      x0i = x0i < 0 ? 0 : (x0i >= w ? w - 1 : x0i);
      x1i = x1i < 0 ? 0 : (x1i >= w ? w - 1 : x1i);
      y0i = y0i < 0 ? 0 : (y0i >= h ? h - 1 : y0i);
      y1i = y1i < 0 ? 0 : (y1i >= h ? h - 1 : y1i);
    }
    const std::uint32_t* r0 = texels + static_cast<std::size_t>(y0i) * w;
    const std::uint32_t* r1 = texels + static_cast<std::size_t>(y1i) * w;
    return Bilerp(r0[x0i], r0[x1i], r1[x0i], r1[x1i], wx, wy);
  }
};

// Colours of an affine triangle step in fixed point too: each channel as byte value plus a
// half in 16.16, so that a pixel's byte is a shift (the rounding of PackColor).
struct ColourWalk {
  static constexpr double kOne = 65536.0 * 255.0;
  std::int64_t at0[4] = {}, dx[4] = {}, row[4] = {};

  // Whether a channel's plane keeps the walk in range over any frame (and is a number).
  static bool Fits(const Plane& c) {
    return std::fabs(c.at0) < 1e6f && std::fabs(c.dx) < 1e4f && std::fabs(c.dy) < 1e4f;
  }
  // Whether the plane's rounding stays far below the half a byte that keeps the walk of
  // colours 0 to 1 inside 0 to 255 (so that it needs no clamping).
  static bool Exact(const Plane& c) {
    return std::fabs(c.at0) < 1e3f && std::fabs(c.dx) < 1e3f && std::fabs(c.dy) < 1e3f;
  }
  void Setup(const Plane (&c)[4]) {
    for (int k = 0; k < 4; ++k) {
      at0[k] = FloorToInt64(c[k].at0 * kOne + 32768.0);
      dx[k] = FloorToInt64(c[k].dx * kOne + 0.5);
      row[k] = FloorToInt64(c[k].dy * kOne + 0.5);
    }
  }
  // The channels at pixel (px, py); answers whether any may leave 0 to 255 over the next n
  // pixels (then each pixel clamps). Between corners of colours 0 to 1 (`in_unit`) none
  // can: a pixel centre inside the triangle mixes its corners.
  [[gnu::always_inline]] inline bool Start(int px, int py, int n, bool in_unit,
                                           std::int64_t (&v)[4]) const {
    for (int k = 0; k < 4; ++k) v[k] = at0[k] + dx[k] * px + row[k] * py;
    if (in_unit) return false;
    bool clamp = false;
    for (int k = 0; k < 4; ++k) {
      const std::int64_t last = v[k] + dx[k] * (n - 1);
      clamp = clamp || v[k] < 0 || last < 0 || v[k] >= (256 << 16) || last >= (256 << 16);
    }
    return clamp;
  }
};

[[gnu::always_inline]] inline std::uint32_t ClampByte(std::int64_t v) {
  return v < 0 ? 0u : (v >= (256 << 16) ? 255u : static_cast<std::uint32_t>(v >> 16));
}

// a + (b - a) * f / 256 for premultiplied words, rounded; f is 0 to 255.
[[gnu::always_inline]] inline std::uint32_t Mix(std::uint32_t a, std::uint32_t b, std::uint32_t f) {
  const std::uint32_t g = 256 - f;
  const std::uint32_t rb = ((a & 0x00ff00ffu) * g + (b & 0x00ff00ffu) * f + 0x00800080u) >> 8;
  const std::uint32_t ag =
      ((a >> 8) & 0x00ff00ffu) * g + ((b >> 8) & 0x00ff00ffu) * f + 0x00800080u;
  return (rb & 0x00ff00ffu) | (ag & 0xff00ff00u);
}

// A colour channel 0 to 1 as a byte (rounded).
[[gnu::always_inline]] inline std::uint32_t Byte(float v) {
  return static_cast<std::uint32_t>((v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v)) * 255.0f + 0.5f);
}

[[gnu::always_inline]] inline std::uint32_t PackColor(float r, float g, float b, float a) {
  return (Byte(a) << 24) | (Byte(r) << 16) | (Byte(g) << 8) | Byte(b);
}

// Saturating add of two premultiplied words; the frame stays opaque.
[[gnu::always_inline]] inline std::uint32_t AddColor(std::uint32_t d, std::uint32_t s) {
  const std::uint32_t r = ((d >> 16) & 0xffu) + ((s >> 16) & 0xffu);
  const std::uint32_t g = ((d >> 8) & 0xffu) + ((s >> 8) & 0xffu);
  const std::uint32_t b = (d & 0xffu) + (s & 0xffu);
  return 0xff000000u | ((r > 255u ? 255u : r) << 16) | ((g > 255u ? 255u : g) << 8) |
         (b > 255u ? 255u : b);
}

// The colour-multiplying tint of a packed colour (each channel 1 to 256).
[[gnu::always_inline]] inline Tint TintOf(std::uint32_t color) {
  return {((color >> 24) & 0xffu) + 1, ((color >> 16) & 0xffu) + 1, ((color >> 8) & 0xffu) + 1,
          (color & 0xffu) + 1};
}

// ---- Filling ----

enum class Shade {
  kFlat,           // one colour, no texture
  kSmooth,         // colour varies, no texture
  kTexture,        // texture times one colour
  kSmoothTexture,  // texture times a varying colour
};

// Triangles at most this many columns wide test every pixel centre of a row.
constexpr int kNarrow = 4;

struct Triangle {
  const ScreenVertex* v[3] = {};  // in the order that makes the edge functions positive inside
  Edge edges[3];                  // edge i is opposite vertex i
  int x_lo = 0, x_hi = 0, y_lo = 0, y_hi = 0;
  Plane z, iw;
  Plane color[4];  // r, g, b, a (times 1/w when perspective)
  Plane uv[2];     // (times 1/w when perspective)
  float w = 1.0f;  // the constant w when not perspective
  std::uint32_t flat_color = 0;
  Tint flat_tint;
  bool flat_tint_identity = true;
  bool colours_in_unit = false;  // every corner's channels within 0 to 1 (and planes exact)
  SpanRecord* record = nullptr;  // also keeps what is drawn, when set
};

// The pixels [lo, hi) of the row at py whose centres the triangle owns; false for none.
[[gnu::always_inline]] inline bool RowSpan(const Triangle& t, float py, int& lo, int& hi) {
  const Edge &e0 = t.edges[0], &e1 = t.edges[1], &e2 = t.edges[2];
  const float r0 = e0.b * py + e0.c, r1 = e1.b * py + e1.c, r2 = e2.b * py + e2.c;
  lo = t.x_lo;
  hi = t.x_hi;
  if (hi - lo <= kNarrow) {
    // A few columns: testing each centre costs less than finding the ends. The same tests,
    // so the same pixels.
    int first = hi, last = lo - 1;
    for (int x = lo; x < hi; ++x) {
      if (static_cast<int>(Keeps(e0, r0, x)) & static_cast<int>(Keeps(e1, r1, x)) &
          static_cast<int>(Keeps(e2, r2, x))) {
        first = first < x ? first : x;
        last = x;
      }
    }
    lo = first;
    hi = last + 1;
    return lo < hi;
  }
  NarrowSpan(e0, r0, lo, hi);
  if (lo >= hi) return false;
  NarrowSpan(e1, r1, lo, hi);
  if (lo >= hi) return false;
  NarrowSpan(e2, r2, lo, hi);
  return lo < hi;
}

// Writes one pixel that passed the depth test; answers 1 when it was written (a colour with
// no alpha leaves the pixel and its depth alone).
template <bool kDepthWrite, bool kAdditive>
[[gnu::always_inline]] inline int Put(std::uint32_t* out, float* depth, int x, std::uint32_t color,
                                      float z) {
  const std::uint32_t alpha = color >> 24;
  if (alpha == 0) return 0;
  if constexpr (kAdditive) {
    out[x] = AddColor(out[x], color);
  } else {
    out[x] = alpha == 255 ? color : BlendOver(out[x], color);
  }
  if constexpr (kDepthWrite) depth[x] = z;
  return 1;
}

// Rows are filled in chunks of up to kChunk pixels, in two passes: the chunk's colours, then
// the depth test and the writes. A chunk of opaque colours is written without a branch per
// pixel, which the compiler makes vector code; anything see-through goes pixel by pixel.
constexpr int kChunk = 64;

// Opaque colours over a depth-writing style: each pixel that passes the depth test takes its
// colour and depth. Masks instead of branches (the same test as Put's callers: drawn unless
// z >= the depth there).
int StoreOpaque(std::uint32_t* __restrict out, float* __restrict depth,
                const std::uint32_t* __restrict colours, int n, float z_row, float zdx, int x0,
                bool depth_test) {
  int written = 0;
  const std::uint32_t always = depth_test ? 0u : ~0u;
  for (int i = 0; i < n; ++i) {
    const float z = z_row + zdx * static_cast<float>(x0 + i);
    const float d = depth[i];
    const std::uint32_t m = (0u - static_cast<std::uint32_t>(!(z >= d))) | always;
    out[i] = (colours[i] & m) | (out[i] & ~m);
    depth[i] = compat::BitCast<float>((compat::BitCast<std::uint32_t>(z) & m) |
                                      (compat::BitCast<std::uint32_t>(d) & ~m));
    written += static_cast<int>(m & 1u);
  }
  return written;
}

// Keeps a chunk about to be stored in a record.
void Keep(SpanRecord* record, int y, int x0, int n, float z_row, float zdx,
          const std::uint32_t* colours) {
  if (!record) return;
  record->spans.push_back(
      {y, x0, n, z_row, zdx, static_cast<std::uint32_t>(record->colors.size())});
  record->colors.insert(record->colors.end(), colours, colours + n);
}

// Writes the chunk of pixels x0 .. x0 + n - 1 of a row (out and depth start at x0).
template <bool kDepthWrite, bool kAdditive>
int Store(std::uint32_t* out, float* depth, const std::uint32_t* colours, int n, float z_row,
          float zdx, int x0, bool depth_test) {
  if constexpr (kDepthWrite && !kAdditive) {
    if (n >= 8) {  // shorter runs are not worth the check
      std::uint32_t all = 0xff000000u;
      for (int i = 0; i < n; ++i) all &= colours[i];
      if (all == 0xff000000u) {
        return StoreOpaque(out, depth, colours, n, z_row, zdx, x0, depth_test);
      }
    }
  }
  int written = 0;
  for (int i = 0; i < n; ++i) {
    const float z = z_row + zdx * static_cast<float>(x0 + i);
    if (depth_test && z >= depth[i]) continue;
    written += Put<kDepthWrite, kAdditive>(out, depth, i, colours[i], z);
  }
  return written;
}

// Perspective-correct Gouraud colours of a chunk whose channels stay within 0 to 1: PackColor
// without its clamps, which the compiler makes vector code.
void PerspectiveColours(std::uint32_t* __restrict colours, int n, int x0, float iw_row, float iwdx,
                        const float (&c)[4], const float (&d)[4]) {
  for (int i = 0; i < n; ++i) {
    const float fx = static_cast<float>(x0 + i);
    const float w = 1.0f / (iw_row + iwdx * fx);
    const auto r = static_cast<std::uint32_t>(
        static_cast<std::int32_t>((c[0] + d[0] * fx) * w * 255.0f + 0.5f));
    const auto g = static_cast<std::uint32_t>(
        static_cast<std::int32_t>((c[1] + d[1] * fx) * w * 255.0f + 0.5f));
    const auto b = static_cast<std::uint32_t>(
        static_cast<std::int32_t>((c[2] + d[2] * fx) * w * 255.0f + 0.5f));
    const auto a = static_cast<std::uint32_t>(
        static_cast<std::int32_t>((c[3] + d[3] * fx) * w * 255.0f + 0.5f));
    colours[i] = (a << 24) | (r << 16) | (g << 8) | b;
  }
}

// Gouraud colours of an affine chunk whose channels stay within 0 to 255 (no clamping), from
// their 16.16 values at the chunk's first pixel and their steps: plain integer arithmetic
// that the compiler makes vector code.
void SmoothColours(std::uint32_t* __restrict colours, int n, const std::int32_t (&c)[4],
                   const std::int32_t (&d)[4]) {
  for (int i = 0; i < n; ++i) {
    const auto r = static_cast<std::uint32_t>(c[0] + d[0] * i) >> 16;
    const auto g = static_cast<std::uint32_t>(c[1] + d[1] * i) >> 16;
    const auto b = static_cast<std::uint32_t>(c[2] + d[2] * i) >> 16;
    const auto a = static_cast<std::uint32_t>(c[3] + d[3] * i) >> 16;
    colours[i] = (a << 24) | (r << 16) | (g << 8) | b;
  }
}

// A texture laid square to the screen with no perspective (a picture facing an orthographic
// camera): u follows x only and v follows y only. Each column's two texels and weight are
// then found once per triangle, and each row mixes its two texel rows once over the columns
// it reads, so that a pixel costs one mix of two words. Same texels and weights as the walk;
// the two roundings may move a channel by one.
struct AxisColumn {
  std::uint32_t i0, i1;  // into the row's mixed texels
  std::uint32_t w0, w1;  // weights of i0 and i1, adding up to 256
};

// A premultiplied word with a channel in each 16-bit lane (b, r, g, a from the bottom), so
// that one 64-bit multiply weighs all four channels.
[[gnu::always_inline]] inline std::uint64_t Spread(std::uint32_t c) {
  return (c & 0x00ff00ffu) | (static_cast<std::uint64_t>(c & 0xff00ff00u) << 24);
}
// The word of a spread sum of weights adding up to 256 (rounded).
[[gnu::always_inline]] inline std::uint32_t Gather(std::uint64_t v) {
  v = ((v + 0x0080008000800080ull) >> 8) & 0x00ff00ff00ff00ffull;
  return static_cast<std::uint32_t>(v | (v >> 24));
}

struct AxisTexels {
  std::vector<AxisColumn> columns;   // from the triangle's x_lo
  std::vector<std::uint64_t> mixed;  // one row's texels mixed between its two rows, spread
  int first = 0, count = 0;          // texel columns read: first .. first + count - 1
};

// Sets up the columns; false when the texture reads too many texels per pixel for it to pay.
bool SetupAxisColumns(const TexelWalk& walk, int tex_w, int x_lo, int x_hi, bool repeat,
                      AxisTexels& a) {
  const int n = x_hi - x_lo;
  a.columns.resize(static_cast<std::size_t>(n));
  TexelWalk w = walk;
  w.Start(x_lo, 0, repeat);  // u does not follow y
  int lo = tex_w, hi = -1;
  for (int i = 0; i < n; ++i) {
    int i0 = static_cast<int>(w.x >> 32);
    int i1 = i0 + 1;
    if (repeat) {
      i1 = i1 == tex_w ? 0 : i1;
    } else {
      i0 = i0 < 0 ? 0 : (i0 >= tex_w ? tex_w - 1 : i0);
      i1 = i1 < 0 ? 0 : (i1 >= tex_w ? tex_w - 1 : i1);
    }
    const std::uint32_t weight = static_cast<std::uint32_t>(w.x >> 24) & 0xffu;
    a.columns[i] = {static_cast<std::uint32_t>(i0), static_cast<std::uint32_t>(i1), 256 - weight,
                    weight};
    lo = std::min({lo, i0, i1});
    hi = std::max({hi, i0, i1});
    w.x += w.x_dx;
    if (repeat) w.x = w.x >= w.wrap_x ? w.x - w.wrap_x : (w.x < 0 ? w.x + w.wrap_x : w.x);
  }
  a.first = lo;
  a.count = hi - lo + 1;
  if (a.count > 2 * n + 2) return false;
  for (AxisColumn& c : a.columns) {
    c.i0 -= static_cast<std::uint32_t>(lo);
    c.i1 -= static_cast<std::uint32_t>(lo);
  }
  a.mixed.resize(static_cast<std::size_t>(a.count));
  return true;
}

template <Shade kShade, bool kDepthWrite, bool kAdditive>
int FillAxisRows(Framebuffer& frame, const Triangle& t, const TriangleStyle& style,
                 const TexelWalk& walk, AxisTexels& axis, const ColourWalk& colours) {
  constexpr bool kColours = kShade == Shade::kSmoothTexture;
  const bool depth_test = style.depth_test, repeat = style.repeat;
  const Bitmap& texture = *style.texture;
  const int tex_w = texture.width, tex_h = texture.height;
  const Tint flat_tint = t.flat_tint;
  const bool tint_identity = t.flat_tint_identity;
  const float zdx = t.z.dx;
  const AxisColumn* columns = axis.columns.data() - t.x_lo;
  const std::uint64_t* mixed = axis.mixed.data();
  int written = 0;
  for (int y = t.y_lo; y < t.y_hi; ++y) {
    const float py = static_cast<float>(y) + 0.5f;
    int lo, hi;
    if (!RowSpan(t, py, lo, hi)) continue;

    // This row's two texel rows, mixed once.
    std::int64_t ty = walk.y0 + walk.y_row * y;
    if (repeat) ty = WrapInto(ty, walk.wrap_y);
    int r0 = static_cast<int>(ty >> 32), r1 = r0 + 1;
    if (repeat) {
      r1 = r1 == tex_h ? 0 : r1;
    } else {
      r0 = r0 < 0 ? 0 : (r0 >= tex_h ? tex_h - 1 : r0);
      r1 = r1 < 0 ? 0 : (r1 >= tex_h ? tex_h - 1 : r1);
    }
    const auto wy = static_cast<std::uint32_t>(ty >> 24) & 0xffu;
    const std::uint32_t* row0 =
        texture.pixels.data() + static_cast<std::size_t>(r0) * tex_w + axis.first;
    const std::uint32_t* row1 =
        texture.pixels.data() + static_cast<std::size_t>(r1) * tex_w + axis.first;
    for (int i = 0; i < axis.count; ++i) axis.mixed[i] = Spread(Mix(row0[i], row1[i], wy));

    const float z_row = t.z.Row(py);
    std::uint32_t* out = frame.row(y);
    float* depth = frame.depth_row(y);
    [[maybe_unused]] std::int64_t c[4] = {};
    [[maybe_unused]] bool clamp = false;
    if constexpr (kColours) clamp = colours.Start(lo, y, hi - lo, t.colours_in_unit, c);
    std::uint32_t chunk[kChunk];
    for (int x0 = lo; x0 < hi; x0 += kChunk) {
      const int n = std::min(kChunk, hi - x0);
      const AxisColumn* cols = columns + x0;
      if constexpr (kColours) {
        for (int i = 0; i < n; ++i) {
          const std::uint32_t texel =
              Gather(mixed[cols[i].i0] * cols[i].w0 + mixed[cols[i].i1] * cols[i].w1);
          std::uint32_t ch[4];
          for (int k = 0; k < 4; ++k) {
            ch[k] = clamp ? ClampByte(c[k]) : static_cast<std::uint32_t>(c[k] >> 16);
            c[k] += colours.dx[k];
          }
          chunk[i] = Modulate(texel, Tint{ch[3] + 1, ch[0] + 1, ch[1] + 1, ch[2] + 1});
        }
      } else {
        for (int i = 0; i < n; ++i) {
          const std::uint32_t texel =
              Gather(mixed[cols[i].i0] * cols[i].w0 + mixed[cols[i].i1] * cols[i].w1);
          chunk[i] = tint_identity ? texel : Modulate(texel, flat_tint);
        }
      }
      Keep(t.record, y, x0, n, z_row, zdx, chunk);
      written +=
          Store<kDepthWrite, kAdditive>(out + x0, depth + x0, chunk, n, z_row, zdx, x0, depth_test);
    }
  }
  return written;
}

// The pixels of the triangle, row by row. Every choice that the style or the triangle fixes
// is a template argument, so that the pixel loop holds only the arithmetic of its own case.
template <bool kPerspective, Shade kShade, bool kDepthWrite, bool kAdditive>
int FillRows(Framebuffer& frame, const Triangle& t, const TriangleStyle& style) {
  constexpr bool kColours = kShade == Shade::kSmooth || kShade == Shade::kSmoothTexture;
  constexpr bool kTextured = kShade == Shade::kTexture || kShade == Shade::kSmoothTexture;
  const bool depth_test = style.depth_test, repeat = style.repeat;
  [[maybe_unused]] const float off_u = style.uv_offset.x, off_v = style.uv_offset.y;
  [[maybe_unused]] const Bitmap* texture = style.texture;
  [[maybe_unused]] const std::uint32_t* texels = kTextured ? texture->pixels.data() : nullptr;
  [[maybe_unused]] const int tex_w = kTextured ? texture->width : 0;
  [[maybe_unused]] const int tex_h = kTextured ? texture->height : 0;
  [[maybe_unused]] const std::uint32_t flat_color = t.flat_color;
  [[maybe_unused]] const Tint flat_tint = t.flat_tint;
  [[maybe_unused]] const bool tint_identity = t.flat_tint_identity;
  const float zdx = t.z.dx;
  [[maybe_unused]] const float iwdx = t.iw.dx;
  [[maybe_unused]] const float cd[4] = {t.color[0].dx, t.color[1].dx, t.color[2].dx, t.color[3].dx};
  [[maybe_unused]] const float udx = t.uv[0].dx, vdx = t.uv[1].dx;
  [[maybe_unused]] TexelWalk walk;
  [[maybe_unused]] bool walking = false;
  if constexpr (kTextured && !kPerspective) {
    walking = walk.Setup(*texture, t.uv[0], t.uv[1], off_u, off_v, repeat);
  }
  [[maybe_unused]] ColourWalk colours;
  if constexpr (kColours && !kPerspective) colours.Setup(t.color);
  if constexpr (kTextured && !kPerspective) {
    // Square to the screen and big enough for the columns to pay: the axis-aligned path.
    thread_local AxisTexels axis;
    if (walking && walk.y_dx == 0 && walk.x_row == 0 && t.x_hi - t.x_lo >= 16 &&
        t.y_hi - t.y_lo >= 4 && SetupAxisColumns(walk, tex_w, t.x_lo, t.x_hi, repeat, axis)) {
      return FillAxisRows<kShade, kDepthWrite, kAdditive>(frame, t, style, walk, axis, colours);
    }
  }

  int written = 0;
  for (int y = t.y_lo; y < t.y_hi; ++y) {
    const float py = static_cast<float>(y) + 0.5f;
    int lo, hi;
    if (!RowSpan(t, py, lo, hi)) continue;

    const float z_row = t.z.Row(py);
    std::uint32_t* out = frame.row(y);
    float* depth = frame.depth_row(y);
    [[maybe_unused]] float iw_row = 0, c_row[4] = {};
    [[maybe_unused]] float u_row = 0, v_row = 0;
    [[maybe_unused]] std::int64_t c[4] = {};
    [[maybe_unused]] bool clamp = false;
    if constexpr (kPerspective) {
      iw_row = t.iw.Row(py);
      if constexpr (kColours) {
        for (int k = 0; k < 4; ++k) c_row[k] = t.color[k].Row(py);
      }
      if constexpr (kTextured) {
        u_row = t.uv[0].Row(py);
        v_row = t.uv[1].Row(py);
      }
    } else {
      if constexpr (kColours) clamp = colours.Start(lo, y, hi - lo, t.colours_in_unit, c);
      if constexpr (kTextured) {
        if (walking) {
          walk.Start(lo, y, repeat);
        } else {
          u_row = t.uv[0].Row(py);
          v_row = t.uv[1].Row(py);
        }
      }
    }
    // Smooth colours without clamping go as 32-bit steps (they stay within 0 to 255 << 16).
    [[maybe_unused]] std::int32_t c32[4] = {}, d32[4] = {};
    if constexpr (kShade == Shade::kSmooth && !kPerspective) {
      for (int k = 0; k < 4; ++k)
        d32[k] = hi - lo > 1 ? static_cast<std::int32_t>(colours.dx[k]) : 0;
    }
    std::uint32_t chunk[kChunk];
    for (int x0 = lo; x0 < hi; x0 += kChunk) {
      const int n = std::min(kChunk, hi - x0);
      if constexpr (kPerspective && kShade == Shade::kSmooth) {
        if (t.colours_in_unit) {
          PerspectiveColours(chunk, n, x0, iw_row, iwdx, c_row, cd);
        } else {
          for (int i = 0; i < n; ++i) {
            const float fx = static_cast<float>(x0 + i);
            const float w = 1.0f / (iw_row + iwdx * fx);
            chunk[i] = PackColor((c_row[0] + cd[0] * fx) * w, (c_row[1] + cd[1] * fx) * w,
                                 (c_row[2] + cd[2] * fx) * w, (c_row[3] + cd[3] * fx) * w);
          }
        }
      } else if constexpr (kPerspective) {
        for (int i = 0; i < n; ++i) {
          const float fx = static_cast<float>(x0 + i);
          const float w = 1.0f / (iw_row + iwdx * fx);
          std::uint32_t color = flat_color;
          if constexpr (kColours) {
            color = PackColor((c_row[0] + cd[0] * fx) * w, (c_row[1] + cd[1] * fx) * w,
                              (c_row[2] + cd[2] * fx) * w, (c_row[3] + cd[3] * fx) * w);
          }
          if constexpr (kTextured) {
            const std::uint32_t texel = SampleBilinear(*texture, (u_row + udx * fx) * w + off_u,
                                                       (v_row + vdx * fx) * w + off_v, repeat);
            if constexpr (kColours) {
              color = Modulate(texel, TintOf(color));
            } else {
              color = tint_identity ? texel : Modulate(texel, flat_tint);
            }
          }
          chunk[i] = color;
        }
      } else if constexpr (kShade == Shade::kFlat) {
        std::fill(chunk, chunk + n, flat_color);
      } else if constexpr (kShade == Shade::kSmooth) {
        if (clamp) {
          for (int i = 0; i < n; ++i) {
            chunk[i] = (ClampByte(c[3]) << 24) | (ClampByte(c[0]) << 16) | (ClampByte(c[1]) << 8) |
                       ClampByte(c[2]);
            for (int k = 0; k < 4; ++k) c[k] += colours.dx[k];
          }
        } else {
          for (int k = 0; k < 4; ++k) c32[k] = static_cast<std::int32_t>(c[k]);
          SmoothColours(chunk, n, c32, d32);
          for (int k = 0; k < 4; ++k) c[k] += colours.dx[k] * n;
        }
      } else {
        for (int i = 0; i < n; ++i) {
          const std::uint32_t texel =
              walking ? walk.Sample(texels, tex_w, tex_h, repeat)
                      : SampleBilinear(*texture, u_row + udx * static_cast<float>(x0 + i) + off_u,
                                       v_row + vdx * static_cast<float>(x0 + i) + off_v, repeat);
          walk.Step(repeat);
          if constexpr (kColours) {
            std::uint32_t ch[4];
            for (int k = 0; k < 4; ++k) {
              ch[k] = clamp ? ClampByte(c[k]) : static_cast<std::uint32_t>(c[k] >> 16);
              c[k] += colours.dx[k];
            }
            chunk[i] = Modulate(texel, Tint{ch[3] + 1, ch[0] + 1, ch[1] + 1, ch[2] + 1});
          } else {
            chunk[i] = tint_identity ? texel : Modulate(texel, flat_tint);
          }
        }
      }
      Keep(t.record, y, x0, n, z_row, zdx, chunk);
      written +=
          Store<kDepthWrite, kAdditive>(out + x0, depth + x0, chunk, n, z_row, zdx, x0, depth_test);
    }
  }
  return written;
}

template <bool kPerspective, Shade kShade>
int FillWritten(Framebuffer& frame, const Triangle& t, const TriangleStyle& style) {
  if (style.additive) {
    return style.depth_write ? FillRows<kPerspective, kShade, true, true>(frame, t, style)
                             : FillRows<kPerspective, kShade, false, true>(frame, t, style);
  }
  return style.depth_write ? FillRows<kPerspective, kShade, true, false>(frame, t, style)
                           : FillRows<kPerspective, kShade, false, false>(frame, t, style);
}

template <bool kPerspective>
int FillShaded(Framebuffer& frame, const Triangle& t, const TriangleStyle& style, Shade shade) {
  switch (shade) {
    case Shade::kFlat:
      return FillWritten<kPerspective, Shade::kFlat>(frame, t, style);
    case Shade::kSmooth:
      return FillWritten<kPerspective, Shade::kSmooth>(frame, t, style);
    case Shade::kTexture:
      return FillWritten<kPerspective, Shade::kTexture>(frame, t, style);
    case Shade::kSmoothTexture:
      break;
  }
  return FillWritten<kPerspective, Shade::kSmoothTexture>(frame, t, style);
}

bool SameColor(const ScreenVertex& a, const ScreenVertex& b) {
  return a.color[0] == b.color[0] && a.color[1] == b.color[1] && a.color[2] == b.color[2] &&
         a.color[3] == b.color[3];
}

// A sliver so thin that its colours change faster than the fixed-point walk holds: the
// perspective fill serves, with its constant w.
int FillSliver(Framebuffer& frame, Triangle& t, const PlaneSetup& planes,
               const TriangleStyle& style, Shade shade) {
  const ScreenVertex& v0 = *t.v[0];
  const ScreenVertex& v1 = *t.v[1];
  const ScreenVertex& v2 = *t.v[2];
  t.iw = planes.Of(v0.iw, v1.iw, v2.iw);
  for (int k = 0; k < 4; ++k) {
    t.color[k] = planes.Of(v0.color[k] * v0.iw, v1.color[k] * v1.iw, v2.color[k] * v2.iw);
  }
  for (int k = 0; k < 2; ++k) {
    t.uv[k] = planes.Of(v0.uv[k] * v0.iw, v1.uv[k] * v1.iw, v2.uv[k] * v2.iw);
  }
  return FillShaded<true>(frame, t, style, shade);
}

int Fill(Framebuffer& frame, const ScreenVertex& a, const ScreenVertex& b, const ScreenVertex& c,
         const TriangleStyle& style, SpanRecord* record) {
  // Signed area in screen pixels (y down). The engine's meshes wind each triangle so that
  // (b - a) x (c - a) points out of the face; in its left-handed world (the camera looking
  // along +z) a face turned towards the camera then runs clockwise as seen, which makes this
  // area positive with y pointing down.
  if (!std::isfinite(a.x) || !std::isfinite(a.y) || !std::isfinite(b.x) || !std::isfinite(b.y) ||
      !std::isfinite(c.x) || !std::isfinite(c.y)) {
    return 0;
  }
  float area = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
  if (!(std::fabs(area) >= 1e-8f)) return 0;  // also drops one whose area overflowed
  if (style.cull_back && area < 0) return 0;
  Triangle t;
  t.record = record;
  t.v[0] = &a;
  t.v[1] = &b;
  t.v[2] = &c;
  if (area < 0) {  // make the edge functions positive inside
    std::swap(t.v[1], t.v[2]);
    area = -area;
  }
  const ScreenVertex& v0 = *t.v[0];
  const ScreenVertex& v1 = *t.v[1];
  const ScreenVertex& v2 = *t.v[2];

  const float minx = std::min({v0.x, v1.x, v2.x});
  const float maxx = std::max({v0.x, v1.x, v2.x});
  const float miny = std::min({v0.y, v1.y, v2.y});
  const float maxy = std::max({v0.y, v1.y, v2.y});
  const float fw = static_cast<float>(frame.width()), fh = static_cast<float>(frame.height());
  if (maxx < 0 || maxy < 0 || minx > fw || miny > fh) return 0;  // off screen
  // The pixels whose centres lie within the corners' box, widened by more than the edge
  // tests' rounding can reach: the rows and columns outside it own nothing, and a sliver
  // would otherwise spend most of its time on them. Clamped before converting, so that
  // far-away corners stay in int range.
  const float reach = 1e-3f + 1e-6f * std::max({-minx, maxx, -miny, maxy});
  t.x_lo = CeilToInt(std::max(minx - 0.5f - reach, 0.0f));
  t.x_hi = std::min(frame.width(), FloorPositive(std::min(maxx, fw) + (reach - 0.5f)) + 1);
  t.y_lo = CeilToInt(std::max(miny - 0.5f - reach, 0.0f));
  t.y_hi = std::min(frame.height(), FloorPositive(std::min(maxy, fh) + (reach - 0.5f)) + 1);
  if (t.x_lo >= t.x_hi || t.y_lo >= t.y_hi) return 0;

  for (int i = 0; i < 3; ++i) t.edges[i] = MakeEdge(*t.v[(i + 1) % 3], *t.v[(i + 2) % 3]);

  // Everything below is set up once per triangle, so that the pixel loop only steps planes;
  // only the planes that the triangle's way of shading reads.
  const PlaneSetup planes{{t.v[0], t.v[1], t.v[2]}, 1.0f / area};
  t.z = planes.Of(v0.z, v1.z, v2.z);
  const bool textured = style.texture && !style.texture->empty();
  const bool one_color = SameColor(v0, v1) && SameColor(v0, v2);
  // With the same w at every corner (an orthographic camera, or a face square to the view)
  // plain screen-space interpolation is already perspective-correct.
  const bool perspective = !(v0.iw == v1.iw && v0.iw == v2.iw);
  if (one_color) {
    t.flat_color = PackColor(v0.color[0], v0.color[1], v0.color[2], v0.color[3]);
    t.flat_tint = TintOf(t.flat_color);
    t.flat_tint_identity = t.flat_color == 0xffffffffu;
    if (!textured && (t.flat_color >> 24) == 0) return 0;
  }
  const Shade shade = textured ? (one_color ? Shade::kTexture : Shade::kSmoothTexture)
                               : (one_color ? Shade::kFlat : Shade::kSmooth);
  if (perspective) {
    // Colour and texture coordinates are then read only where a pixel divides by w.
    const bool colours = !one_color;
    t.iw = planes.Of(v0.iw, v1.iw, v2.iw);
    if (colours) {
      // Perspective-correct colours mix the corners too; kept far from rounding trouble,
      // corners of colours 0 to 1 need no clamping.
      const float near_iw = std::min({v0.iw, v1.iw, v2.iw});
      t.colours_in_unit = v0.in_unit && v1.in_unit && v2.in_unit;
      for (int k = 0; k < 4; ++k) {
        t.color[k] = planes.Of(v0.color[k] * v0.iw, v1.color[k] * v1.iw, v2.color[k] * v2.iw);
        const Plane& c = t.color[k];
        t.colours_in_unit = t.colours_in_unit && std::fabs(c.at0) < 1e3f * near_iw &&
                            std::fabs(c.dx) < 1e3f * near_iw && std::fabs(c.dy) < 1e3f * near_iw;
      }
    }
    if (textured) {
      for (int k = 0; k < 2; ++k) {
        t.uv[k] = planes.Of(v0.uv[k] * v0.iw, v1.uv[k] * v1.iw, v2.uv[k] * v2.iw);
      }
    }
    if (!colours && !textured) return FillShaded<false>(frame, t, style, shade);
    return FillShaded<true>(frame, t, style, shade);
  }
  if (!one_color) {
    t.colours_in_unit = v0.in_unit && v1.in_unit && v2.in_unit;
    for (int k = 0; k < 4; ++k) {
      t.color[k] = planes.Of(v0.color[k], v1.color[k], v2.color[k]);
      if (!ColourWalk::Fits(t.color[k])) return FillSliver(frame, t, planes, style, shade);
      t.colours_in_unit = t.colours_in_unit && ColourWalk::Exact(t.color[k]);
    }
  }
  if (textured) {
    for (int k = 0; k < 2; ++k) t.uv[k] = planes.Of(v0.uv[k], v1.uv[k], v2.uv[k]);
  }
  return FillShaded<false>(frame, t, style, shade);
}

// DrawTriangle, keeping what is drawn in `record` when set.
int DrawClipped(Framebuffer& frame, const ClipVertex& a, const ClipVertex& b, const ClipVertex& c,
                const TriangleStyle& style, SpanRecord* record) {
  // Clip against the near plane z = -w (Sutherland-Hodgman on one plane gives up to 4
  // points); everything in front of it has w > 0.
  const ClipVertex* in[3] = {&a, &b, &c};
  const bool all_in = a.position.z + a.position.w >= 0.0f && b.position.z + b.position.w >= 0.0f &&
                      c.position.z + c.position.w >= 0.0f;
  ScreenVertex s[4];
  int n = 0;
  if (all_in) {  // the common case: nothing to cut, nothing to copy
    for (int i = 0; i < 3; ++i) {
      if (in[i]->position.w <= 1e-6f) return 0;  // degenerate projection
      s[i] = ToScreen(*in[i], frame.width(), frame.height());
    }
    n = 3;
  } else {
    ClipVertex poly[4];
    for (int i = 0; i < 3; ++i) {
      const ClipVertex& p = *in[i];
      const ClipVertex& q = *in[(i + 1) % 3];
      const float dp = p.position.z + p.position.w;
      const float dq = q.position.z + q.position.w;
      const bool p_in = dp >= 0.0f;
      const bool q_in = dq >= 0.0f;
      if (p_in) poly[n++] = p;
      if (p_in != q_in) {
        const float t = dp / (dp - dq);
        poly[n++] = Lerp(p, q, t);
      }
    }
    if (n < 3) return 0;
    for (int i = 0; i < n; ++i) {
      if (poly[i].position.w <= 1e-6f) return 0;  // degenerate projection
    }
    for (int i = 0; i < n; ++i) s[i] = ToScreen(poly[i], frame.width(), frame.height());
  }
  int written = Fill(frame, s[0], s[1], s[2], style, record);
  if (n == 4) written += Fill(frame, s[0], s[2], s[3], style, record);
  return written;
}

template <bool kDepthWrite, bool kAdditive>
int ReplaySpans(Framebuffer& frame, const SpanRecord& record, bool depth_test) {
  int written = 0;
  for (const SpanRecord::Span& s : record.spans) {
    written += Store<kDepthWrite, kAdditive>(frame.row(s.y) + s.x0, frame.depth_row(s.y) + s.x0,
                                             record.colors.data() + s.first, s.n, s.z_row, s.zdx,
                                             s.x0, depth_test);
  }
  return written;
}

}  // namespace

int DrawTriangle(Framebuffer& frame, const ClipVertex& a, const ClipVertex& b, const ClipVertex& c,
                 const TriangleStyle& style) {
  return DrawClipped(frame, a, b, c, style, nullptr);
}

int Replay(Framebuffer& frame, const SpanRecord& record, const TriangleStyle& style) {
  if (style.additive) {
    return style.depth_write ? ReplaySpans<true, true>(frame, record, style.depth_test)
                             : ReplaySpans<false, true>(frame, record, style.depth_test);
  }
  return style.depth_write ? ReplaySpans<true, false>(frame, record, style.depth_test)
                           : ReplaySpans<false, false>(frame, record, style.depth_test);
}

int DrawTriangles(Framebuffer& frame, std::span<const ClipVertex> vertices,
                  std::span<const std::uint32_t> indices, const TriangleStyle& style, bool flip,
                  SpanRecord* record) {
  if (record) record->Clear();
  // Each vertex is projected once, not once for every triangle that uses it; a triangle with
  // a corner behind the near plane (or at w = 0) goes the way of DrawTriangle, which cuts it.
  thread_local std::vector<ScreenVertex> screen;
  thread_local std::vector<std::uint8_t> projected;
  const std::size_t n = vertices.size();
  screen.resize(n);
  projected.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    const ClipVertex& v = vertices[i];
    projected[i] = v.position.z + v.position.w >= 0.0f && v.position.w > 1e-6f;
    if (projected[i]) screen[i] = ToScreen(v, frame.width(), frame.height());
  }
  int written = 0;
  for (std::size_t t = 0; t + 2 < indices.size(); t += 3) {
    std::uint32_t i0 = indices[t], i1 = indices[t + 1], i2 = indices[t + 2];
    if (i0 >= n || i1 >= n || i2 >= n) continue;
    if (flip) std::swap(i1, i2);
    if (projected[i0] && projected[i1] && projected[i2]) {
      written += Fill(frame, screen[i0], screen[i1], screen[i2], style, record);
    } else {
      written += DrawClipped(frame, vertices[i0], vertices[i1], vertices[i2], style, record);
    }
  }
  return written;
}

}  // namespace tb::frontend
