#include "frontend/triangle_raster.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "frontend/blend.h"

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
};

ScreenVertex ToScreen(const ClipVertex& v, int width, int height) {
  const float iw = 1.0f / v.position.w;
  return {(v.position.x * iw * 0.5f + 0.5f) * width,
          (0.5f - v.position.y * iw * 0.5f) * height,
          v.position.z * iw,
          iw,
          {v.color.x, v.color.y, v.color.z, v.color.w},
          {v.uv.x, v.uv.y}};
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
  return e;
}

[[gnu::always_inline]] inline bool Inside(float e, bool owns_zero) {
  return e > 0 || (e == 0 && owns_zero);
}

// For one row (row_part = b * py + c), narrows [lo, hi) to the pixels whose centres this edge
// keeps. a * px + row_part is monotonic in px, so what an edge keeps of a row is one run of
// pixels: its end is estimated from the root and then settled with the same test the
// neighbouring triangle uses, so that both agree on every pixel.
void NarrowSpan(const Edge& e, float row_part, int& lo, int& hi) {
  auto keeps = [&](int x) {
    return Inside(e.a * (static_cast<float>(x) + 0.5f) + row_part, e.owns_zero);
  };
  if (e.a == 0) {
    if (!Inside(row_part, e.owns_zero)) hi = lo;
    return;
  }
  // E = 0 at the pixel centre x + 0.5 = -row_part / a.
  const float root = -row_part / e.a - 0.5f;
  if (root != root) {  // not a number: an edge of overflowed corners keeps nothing
    hi = lo;
    return;
  }
  const float flo = static_cast<float>(lo), fhi = static_cast<float>(hi);
  if (e.a > 0) {  // keeps x >= the boundary
    int x = root <= flo ? lo : (root >= fhi ? hi : static_cast<int>(std::ceil(root)));
    while (x > lo && keeps(x - 1)) --x;
    while (x < hi && !keeps(x)) ++x;
    lo = x;
  } else {  // keeps x < the boundary
    int x = root <= flo ? lo : (root >= fhi ? hi : static_cast<int>(std::floor(root)) + 1);
    while (x < hi && keeps(x)) ++x;
    while (x > lo && !keeps(x - 1)) --x;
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

  Plane Of(float a0, float a1, float a2) const {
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

// Affine texturing (no perspective) steps texel coordinates along a span in 32.32 fixed
// point: per pixel two additions replace the multiplies, floors and wraps of a lookup. The
// coordinates are those of SampleBilinear (texel centres at half texels), so both give the
// same texels and weights, short of the last bits.
struct TexelWalk {
  static constexpr double kOne = 4294967296.0;  // 1.0 in 32.32
  std::int64_t x = 0, y = 0, dx = 0, dy = 0;
  std::int64_t wrap_x = 0, wrap_y = 0;  // the texture's size in 32.32, when it repeats

  // Starts at texture coordinates (s, t), moving by (ds, dt) per pixel. False where the
  // numbers leave the walk's range (or are not numbers): SampleBilinear then serves.
  bool Start(const Bitmap& tex, double s, double t, double ds, double dt, bool repeat) {
    const double w = tex.width, h = tex.height;
    double fx = s * w - 0.5, fy = t * h - 0.5;
    const double fdx = ds * w, fdy = dt * h;
    if (!(std::fabs(fx) < 1e6 && std::fabs(fy) < 1e6 && std::fabs(fdx) < 1e4 &&
          std::fabs(fdy) < 1e4)) {
      return false;
    }
    if (repeat) {
      if (!(std::fabs(fdx) < w && std::fabs(fdy) < h)) return false;  // at most one wrap a step
      fx -= w * std::floor(fx / w);
      fy -= h * std::floor(fy / h);
      wrap_x = static_cast<std::int64_t>(tex.width) << 32;
      wrap_y = static_cast<std::int64_t>(tex.height) << 32;
    }
    x = static_cast<std::int64_t>(std::floor(fx * kOne));
    y = static_cast<std::int64_t>(std::floor(fy * kOne));
    dx = static_cast<std::int64_t>(fdx * kOne);
    dy = static_cast<std::int64_t>(fdy * kOne);
    if (repeat) Wrap();
    return true;
  }

  [[gnu::always_inline]] inline void Wrap() {
    x = x >= wrap_x ? x - wrap_x : (x < 0 ? x + wrap_x : x);
    y = y >= wrap_y ? y - wrap_y : (y < 0 ? y + wrap_y : y);
  }

  [[gnu::always_inline]] inline std::uint32_t Sample(const std::uint32_t* texels, int w, int h,
                                                     bool repeat) const {
    int x0 = static_cast<int>(x >> 32), y0 = static_cast<int>(y >> 32);
    const auto wx = static_cast<std::uint32_t>(x >> 24) & 0xffu;
    const auto wy = static_cast<std::uint32_t>(y >> 24) & 0xffu;
    int x1 = x0 + 1, y1 = y0 + 1;
    if (repeat) {  // 0 <= x0 < w here
      x1 = x1 == w ? 0 : x1;
      y1 = y1 == h ? 0 : y1;
    } else {
      x0 = x0 < 0 ? 0 : (x0 >= w ? w - 1 : x0);
      x1 = x1 < 0 ? 0 : (x1 >= w ? w - 1 : x1);
      y0 = y0 < 0 ? 0 : (y0 >= h ? h - 1 : y0);
      y1 = y1 < 0 ? 0 : (y1 >= h ? h - 1 : y1);
    }
    const std::uint32_t* r0 = texels + static_cast<std::size_t>(y0) * w;
    const std::uint32_t* r1 = texels + static_cast<std::size_t>(y1) * w;
    return Bilerp(r0[x0], r0[x1], r1[x0], r1[x1], wx, wy);
  }
};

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
};

template <bool kPerspective, Shade kShade>
int FillRows(Framebuffer& frame, const Triangle& t, const TriangleStyle& style) {
  const bool depth_test = style.depth_test, depth_write = style.depth_write;
  const bool additive = style.additive, repeat = style.repeat;
  const float off_u = style.uv_offset.x, off_v = style.uv_offset.y;
  const Bitmap* texture = style.texture;
  [[maybe_unused]] const std::uint32_t* texels = texture ? texture->pixels.data() : nullptr;
  [[maybe_unused]] const int tex_w = texture ? texture->width : 0;
  [[maybe_unused]] const int tex_h = texture ? texture->height : 0;
  const std::uint32_t flat_color = t.flat_color;
  const Tint flat_tint = t.flat_tint;
  const bool tint_identity = t.flat_tint_identity;
  const float const_w = t.w;
  const float zdx = t.z.dx, iwdx = t.iw.dx;
  const float cdx0 = t.color[0].dx, cdx1 = t.color[1].dx, cdx2 = t.color[2].dx,
              cdx3 = t.color[3].dx;
  const float udx = t.uv[0].dx, vdx = t.uv[1].dx;
  constexpr bool kColours = kShade == Shade::kSmooth || kShade == Shade::kSmoothTexture;
  constexpr bool kTextured = kShade == Shade::kTexture || kShade == Shade::kSmoothTexture;

  int written = 0;
  for (int y = t.y_lo; y < t.y_hi; ++y) {
    const float py = static_cast<float>(y) + 0.5f;
    int lo = t.x_lo, hi = t.x_hi;
    for (const Edge& e : t.edges) {
      NarrowSpan(e, e.b * py + e.c, lo, hi);
      if (lo >= hi) break;
    }
    if (lo >= hi) continue;

    const float z_row = t.z.Row(py);
    const float iw_row = t.iw.Row(py);
    const float c_row0 = t.color[0].Row(py), c_row1 = t.color[1].Row(py),
                c_row2 = t.color[2].Row(py), c_row3 = t.color[3].Row(py);
    const float u_row = t.uv[0].Row(py), v_row = t.uv[1].Row(py);
    std::uint32_t* out = frame.row(y);
    float* depth = frame.depth_row(y);
    TexelWalk walk;
    bool walking = false;
    if constexpr (kTextured && !kPerspective) {
      const double start = lo;
      walking = walk.Start(*texture, u_row + udx * start + off_u, v_row + vdx * start + off_v, udx,
                           vdx, repeat);
    }
    for (int x = lo; x < hi; ++x) {
      if constexpr (kTextured && !kPerspective) {
        if (x > lo) {
          walk.x += walk.dx;
          walk.y += walk.dy;
          if (repeat) walk.Wrap();
        }
      }
      const float fx = static_cast<float>(x);
      const float z = z_row + zdx * fx;
      if (depth_test && z >= depth[x]) continue;
      float w = const_w;
      if constexpr (kPerspective && (kColours || kTextured)) w = 1.0f / (iw_row + iwdx * fx);
      std::uint32_t color;
      if constexpr (kColours) {
        color = PackColor((c_row0 + cdx0 * fx) * w, (c_row1 + cdx1 * fx) * w,
                          (c_row2 + cdx2 * fx) * w, (c_row3 + cdx3 * fx) * w);
      } else {
        color = flat_color;
      }
      if constexpr (kTextured) {
        const std::uint32_t texel = walking
                                        ? walk.Sample(texels, tex_w, tex_h, repeat)
                                        : SampleBilinear(*texture, (u_row + udx * fx) * w + off_u,
                                                         (v_row + vdx * fx) * w + off_v, repeat);
        if constexpr (kColours) {
          color = Modulate(texel, TintOf(color));
        } else {
          color = tint_identity ? texel : Modulate(texel, flat_tint);
        }
      }
      const std::uint32_t alpha = color >> 24;
      if (alpha == 0) continue;
      if (additive) {
        out[x] = AddColor(out[x], color);
      } else {
        out[x] = alpha == 255 ? color : BlendOver(out[x], color);
      }
      if (depth_write) depth[x] = z;
      ++written;
    }
  }
  return written;
}

template <bool kPerspective>
int FillShaded(Framebuffer& frame, const Triangle& t, const TriangleStyle& style, Shade shade) {
  switch (shade) {
    case Shade::kFlat:
      return FillRows<kPerspective, Shade::kFlat>(frame, t, style);
    case Shade::kSmooth:
      return FillRows<kPerspective, Shade::kSmooth>(frame, t, style);
    case Shade::kTexture:
      return FillRows<kPerspective, Shade::kTexture>(frame, t, style);
    case Shade::kSmoothTexture:
      break;
  }
  return FillRows<kPerspective, Shade::kSmoothTexture>(frame, t, style);
}

bool SameColor(const ScreenVertex& a, const ScreenVertex& b) {
  return a.color[0] == b.color[0] && a.color[1] == b.color[1] && a.color[2] == b.color[2] &&
         a.color[3] == b.color[3];
}

int Fill(Framebuffer& frame, const ScreenVertex& a, const ScreenVertex& b, const ScreenVertex& c,
         const TriangleStyle& style) {
  // Signed area in screen pixels (y down). The engine's meshes wind each triangle so that
  // (b - a) x (c - a) points out of the face; in its left-handed world (the camera looking
  // along +z) a face turned towards the camera then runs clockwise as seen, which makes this
  // area positive with y pointing down.
  for (const ScreenVertex* p : {&a, &b, &c}) {
    if (!std::isfinite(p->x) || !std::isfinite(p->y)) return 0;
  }
  float area = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
  if (!(std::fabs(area) >= 1e-8f)) return 0;  // also drops one whose area overflowed
  if (style.cull_back && area < 0) return 0;
  Triangle t;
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
  // Clamped before converting, so that far-away corners stay in int range.
  t.x_lo = static_cast<int>(std::floor(std::max(minx, 0.0f)));
  t.x_hi = std::min(frame.width(), static_cast<int>(std::ceil(std::min(maxx, fw))) + 1);
  t.y_lo = static_cast<int>(std::floor(std::max(miny, 0.0f)));
  t.y_hi = std::min(frame.height(), static_cast<int>(std::ceil(std::min(maxy, fh))) + 1);
  if (t.x_lo >= t.x_hi || t.y_lo >= t.y_hi) return 0;

  for (int i = 0; i < 3; ++i) t.edges[i] = MakeEdge(*t.v[(i + 1) % 3], *t.v[(i + 2) % 3]);

  // Everything below is set up once per triangle, so that the pixel loop only steps planes.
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
    t.iw = planes.Of(v0.iw, v1.iw, v2.iw);
    for (int k = 0; k < 4; ++k) {
      t.color[k] = planes.Of(v0.color[k] * v0.iw, v1.color[k] * v1.iw, v2.color[k] * v2.iw);
    }
    for (int k = 0; k < 2; ++k) {
      t.uv[k] = planes.Of(v0.uv[k] * v0.iw, v1.uv[k] * v1.iw, v2.uv[k] * v2.iw);
    }
    return FillShaded<true>(frame, t, style, shade);
  }
  for (int k = 0; k < 4; ++k) t.color[k] = planes.Of(v0.color[k], v1.color[k], v2.color[k]);
  for (int k = 0; k < 2; ++k) t.uv[k] = planes.Of(v0.uv[k], v1.uv[k], v2.uv[k]);
  return FillShaded<false>(frame, t, style, shade);
}

}  // namespace

int DrawTriangle(Framebuffer& frame, const ClipVertex& a, const ClipVertex& b, const ClipVertex& c,
                 const TriangleStyle& style) {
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
  int written = Fill(frame, s[0], s[1], s[2], style);
  if (n == 4) written += Fill(frame, s[0], s[2], s[3], style);
  return written;
}

}  // namespace tb::frontend
