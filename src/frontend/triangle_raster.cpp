#include "frontend/triangle_raster.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "frontend/blend.h"

namespace tb::frontend {

namespace {

ClipVertex Lerp(const ClipVertex& a, const ClipVertex& b, float t) {
  return {a.position + (b.position - a.position) * t, a.color + (b.color - a.color) * t,
          a.uv + (b.uv - a.uv) * t};
}

struct ScreenVertex {
  float x, y, z, iw;  // screen position, depth, 1/w
  glm::vec4 color_w;  // colour / w
  glm::vec2 uv_w;     // uv / w
};

ScreenVertex ToScreen(const ClipVertex& v, int width, int height) {
  const float iw = 1.0f / v.position.w;
  return {(v.position.x * iw * 0.5f + 0.5f) * width,
          (0.5f - v.position.y * iw * 0.5f) * height,
          v.position.z * iw,
          iw,
          v.color * iw,
          v.uv * iw};
}

std::uint32_t PackColor(const glm::vec4& c) {
  auto ch = [](float v) {
    return static_cast<std::uint32_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f);
  };
  return (ch(c.w) << 24) | (ch(c.x) << 16) | (ch(c.y) << 8) | ch(c.z);
}

std::uint32_t Sample(const Bitmap& t, float s, float u, bool repeat) {
  if (repeat) {
    s -= std::floor(s);
    u -= std::floor(u);
  }
  const float x = s * t.width - 0.5f;
  const float y = u * t.height - 0.5f;
  const float fx = std::floor(x), fy = std::floor(y);
  int x0 = static_cast<int>(fx), y0 = static_cast<int>(fy);
  const auto wx = static_cast<std::uint32_t>((x - fx) * 256.0f);
  const auto wy = static_cast<std::uint32_t>((y - fy) * 256.0f);
  int x1 = x0 + 1, y1 = y0 + 1;
  if (repeat) {
    auto wrap = [](int i, int n) { return ((i % n) + n) % n; };
    x0 = wrap(x0, t.width);
    x1 = wrap(x1, t.width);
    y0 = wrap(y0, t.height);
    y1 = wrap(y1, t.height);
  } else {
    x0 = std::clamp(x0, 0, t.width - 1);
    x1 = std::clamp(x1, 0, t.width - 1);
    y0 = std::clamp(y0, 0, t.height - 1);
    y1 = std::clamp(y1, 0, t.height - 1);
  }
  return Bilerp(t.at(x0, y0), t.at(x1, y0), t.at(x0, y1), t.at(x1, y1), wx, wy);
}

// Saturating add of two premultiplied words.
std::uint32_t AddColor(std::uint32_t d, std::uint32_t s) {
  std::uint32_t out = 0xff000000u;
  for (int shift = 0; shift < 24; shift += 8) {
    const std::uint32_t v = ((d >> shift) & 0xffu) + ((s >> shift) & 0xffu);
    out |= std::min(v, 255u) << shift;
  }
  return out;
}

int Fill(Framebuffer& frame, const ScreenVertex& a, const ScreenVertex& b, const ScreenVertex& c,
         const TriangleStyle& style) {
  // Signed area in screen pixels (y down). The engine's meshes wind each triangle so that
  // (b - a) x (c - a) points out of the face; in its left-handed world (the camera looking
  // along +z) a face turned towards the camera then runs clockwise as seen, which makes this
  // area positive with y pointing down.
  float area = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
  if (std::fabs(area) < 1e-8f) return 0;
  if (style.cull_back && area < 0) return 0;
  const ScreenVertex* v[3] = {&a, &b, &c};
  if (area < 0) {  // make the edge functions positive inside
    std::swap(v[1], v[2]);
    area = -area;
  }
  const float inv_area = 1.0f / area;

  // Edge i is opposite vertex i: E(p) = (v2 - v1) x (p - v1), positive inside.
  struct Edge {
    float a, b, c;  // E(x, y) = a * x + b * y + c
    bool top_left;
  };
  std::array<Edge, 3> edges;
  for (int i = 0; i < 3; ++i) {
    const ScreenVertex& p = *v[(i + 1) % 3];
    const ScreenVertex& q = *v[(i + 2) % 3];
    Edge e;
    e.a = -(q.y - p.y);
    e.b = q.x - p.x;
    e.c = -(e.a * p.x + e.b * p.y);
    // Top-left rule (y down): a top edge is horizontal going right, a left edge goes up.
    e.top_left = (q.y == p.y && q.x > p.x) || (q.y < p.y);
    edges[i] = e;
  }

  const float minx = std::min({v[0]->x, v[1]->x, v[2]->x});
  const float maxx = std::max({v[0]->x, v[1]->x, v[2]->x});
  const float miny = std::min({v[0]->y, v[1]->y, v[2]->y});
  const float maxy = std::max({v[0]->y, v[1]->y, v[2]->y});
  const int x_lo = std::max(0, static_cast<int>(std::floor(minx)));
  const int x_hi = std::min(frame.width(), static_cast<int>(std::ceil(maxx)) + 1);
  const int y_lo = std::max(0, static_cast<int>(std::floor(miny)));
  const int y_hi = std::min(frame.height(), static_cast<int>(std::ceil(maxy)) + 1);
  if (x_lo >= x_hi || y_lo >= y_hi) return 0;

  const bool textured = style.texture && !style.texture->empty();
  const bool flat = !textured && v[0]->color_w / v[0]->iw == v[1]->color_w / v[1]->iw &&
                    v[0]->color_w / v[0]->iw == v[2]->color_w / v[2]->iw;
  const std::uint32_t flat_color = PackColor(v[0]->color_w / v[0]->iw);

  int written = 0;
  for (int y = y_lo; y < y_hi; ++y) {
    const float py = y + 0.5f;
    // The span of x where every edge is inside.
    float lo = static_cast<float>(x_lo), hi = static_cast<float>(x_hi);
    bool empty = false;
    for (const Edge& e : edges) {
      const float base = e.b * py + e.c + e.a * 0.5f;  // E at pixel centre x + 0.5, x = 0
      if (std::fabs(e.a) < 1e-12f) {
        if (base < 0 || (base == 0 && !e.top_left)) empty = true;
        continue;
      }
      const float root = -base / e.a;  // E = 0 at x = root
      if (e.a > 0) {
        lo = std::max(lo, std::ceil(root - 1e-5f));
      } else {
        hi = std::min(hi, std::floor(root + 1e-5f) + 1.0f);
      }
    }
    if (empty || lo >= hi) continue;
    std::uint32_t* out = frame.row(y);
    float* depth = frame.depth_row(y);
    for (int x = static_cast<int>(lo); x < static_cast<int>(hi); ++x) {
      const float px = x + 0.5f;
      const float e0 = edges[0].a * px + edges[0].b * py + edges[0].c;
      const float e1 = edges[1].a * px + edges[1].b * py + edges[1].c;
      const float e2 = edges[2].a * px + edges[2].b * py + edges[2].c;
      if (e0 < 0 || e1 < 0 || e2 < 0) continue;
      if ((e0 == 0 && !edges[0].top_left) || (e1 == 0 && !edges[1].top_left) ||
          (e2 == 0 && !edges[2].top_left)) {
        continue;
      }
      const float l0 = e0 * inv_area, l1 = e1 * inv_area, l2 = e2 * inv_area;
      const float z = l0 * v[0]->z + l1 * v[1]->z + l2 * v[2]->z;
      if (style.depth_test && z >= depth[x]) continue;
      std::uint32_t color;
      if (flat) {
        color = flat_color;
      } else {
        const float iw = l0 * v[0]->iw + l1 * v[1]->iw + l2 * v[2]->iw;
        const float w = 1.0f / iw;
        const glm::vec4 col = (v[0]->color_w * l0 + v[1]->color_w * l1 + v[2]->color_w * l2) * w;
        color = PackColor(col);
        if (textured) {
          const glm::vec2 uv = (v[0]->uv_w * l0 + v[1]->uv_w * l1 + v[2]->uv_w * l2) * w;
          const std::uint32_t texel = Sample(*style.texture, uv.x + style.uv_offset.x,
                                             uv.y + style.uv_offset.y, style.repeat);
          const Tint t{((color >> 24) & 0xffu) + 1, ((color >> 16) & 0xffu) + 1,
                       ((color >> 8) & 0xffu) + 1, (color & 0xffu) + 1};
          color = Modulate(texel, t);
        }
      }
      if ((color >> 24) == 0) continue;
      out[x] = style.additive ? AddColor(out[x], color) : BlendOver(out[x], color);
      if (style.depth_write) depth[x] = z;
      ++written;
    }
  }
  return written;
}

}  // namespace

int DrawTriangle(Framebuffer& frame, const ClipVertex& a, const ClipVertex& b, const ClipVertex& c,
                 const TriangleStyle& style) {
  // Clip against the near plane z = -w (Sutherland-Hodgman on one plane gives up to 4
  // points); everything in front of it has w > 0.
  const ClipVertex in[3] = {a, b, c};
  ClipVertex poly[4];
  int n = 0;
  for (int i = 0; i < 3; ++i) {
    const ClipVertex& p = in[i];
    const ClipVertex& q = in[(i + 1) % 3];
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
  ScreenVertex s[4];
  for (int i = 0; i < n; ++i) {
    if (poly[i].position.w <= 1e-6f) return 0;  // degenerate projection
  }
  for (int i = 0; i < n; ++i) s[i] = ToScreen(poly[i], frame.width(), frame.height());
  int written = Fill(frame, s[0], s[1], s[2], style);
  if (n == 4) written += Fill(frame, s[0], s[2], s[3], style);
  return written;
}

}  // namespace tb::frontend
