#include "frontend/render/procedural_art.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <glm/common.hpp>
#include <glm/geometric.hpp>
#include <vector>

#include "frontend/render/blend.h"

namespace tb::frontend {

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr std::uint64_t kKeepPictureFrames = 180;

glm::vec4 Mix(const glm::vec4& a, const glm::vec4& b, float t) {
  return a + (b - a) * t;
}

std::uint32_t Premultiplied(glm::vec4 c, float coverage) {
  c.w *= std::clamp(coverage, 0.0f, 1.0f);
  return PackPremultiplied(c);
}

float RoundedBoxDistance(glm::vec2 p, glm::vec2 half, float r) {
  r = std::min({r, half.x, half.y});
  const glm::vec2 q = glm::abs(p) - (half - glm::vec2(r));
  return glm::length(glm::max(q, glm::vec2(0.0f))) + std::min(std::max(q.x, q.y), 0.0f) - r;
}

float EllipseDistance(glm::vec2 p, glm::vec2 half) {
  // A first-order estimate: exact for circles, good to a fraction of a pixel for the mild
  // ellipses sprites use.
  const float k1 = glm::length(p / half);
  const float k2 = glm::length(p / (half * half));
  if (k2 < 1e-6f) return -std::min(half.x, half.y);
  return k1 * (k1 - 1.0f) / k2;
}

// What PolygonDistance needs of a polygon's edges along one row of texels at height `y`:
// the edges the row crosses (only they can turn inside and outside) and those that come
// within kNear of it (only they can bring an edge within half a texel). A texel's coverage
// needs its exact distance only within half a texel of the edge, so leaving out edges
// farther than kNear (with room for float rounding) changes no texel.
struct PolygonRow {
  static constexpr float kNear = 0.75f;
  std::vector<std::size_t> crossing, near;

  void Find(float y, const std::vector<glm::vec2>& poly) {
    crossing.clear();
    near.clear();
    for (std::size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
      const bool c1 = y >= poly[i].y, c2 = y < poly[j].y;
      if (c1 == c2) crossing.push_back(i);
      if (y >= std::min(poly[i].y, poly[j].y) - kNear &&
          y <= std::max(poly[i].y, poly[j].y) + kNear)
        near.push_back(i);
    }
  }
};

// Signed distance to a closed polygon (negative inside, even-odd rule) from a texel on
// `row`: exact within half a texel of the edge; further off, at least half a texel, which
// covers the texel wholly or not at all as the exact distance does.
float PolygonDistance(glm::vec2 p, const std::vector<glm::vec2>& poly, const PolygonRow& row) {
  const std::size_t n = poly.size();
  float d = glm::dot(p - poly[0], p - poly[0]);
  for (const std::size_t i : row.near) {
    const std::size_t j = i == 0 ? n - 1 : i - 1;
    if (p.x < std::min(poly[i].x, poly[j].x) - PolygonRow::kNear ||
        p.x > std::max(poly[i].x, poly[j].x) + PolygonRow::kNear)
      continue;
    const glm::vec2 e = poly[j] - poly[i];
    const glm::vec2 w = p - poly[i];
    const glm::vec2 b = w - e * std::clamp(glm::dot(w, e) / glm::dot(e, e), 0.0f, 1.0f);
    d = std::min(d, glm::dot(b, b));
  }
  bool inside = false;
  for (const std::size_t i : row.crossing) {
    const std::size_t j = i == 0 ? n - 1 : i - 1;
    const glm::vec2 e = poly[j] - poly[i];
    const glm::vec2 w = p - poly[i];
    const bool c1 = p.y >= poly[i].y, c3 = e.x * w.y > e.y * w.x;
    if (c1 == c3) inside = !inside;
  }
  return (inside ? -1.0f : 1.0f) * std::sqrt(d);
}

std::vector<glm::vec2> StarPolygon(glm::vec2 half, int points, float inner) {
  points = std::max(points, 3);
  std::vector<glm::vec2> poly;
  for (int i = 0; i < points * 2; ++i) {
    const float a = kPi * i / points - kPi / 2;  // the first point straight up
    const float r = (i % 2 == 0) ? 1.0f : std::clamp(inner, 0.05f, 1.0f);
    poly.push_back({std::cos(a) * r * half.x, std::sin(a) * r * half.y});
  }
  return poly;
}

std::vector<glm::vec2> HeartPolygon(glm::vec2 half) {
  // The classic heart curve, scaled to the box (its extent is about 32 x 29 units).
  std::vector<glm::vec2> poly;
  for (int i = 0; i < 96; ++i) {
    const float t = 2 * kPi * i / 96;
    const float x = 16 * std::pow(std::sin(t), 3.0f);
    const float y = 13 * std::cos(t) - 5 * std::cos(2 * t) - 2 * std::cos(3 * t) - std::cos(4 * t);
    // y of the curve runs from about -17 (tip) to 12 (lobes); screen y points down.
    poly.push_back({x / 16.5f * half.x, -(y + 2.5f) / 14.8f * half.y});
  }
  return poly;
}

// Hash-based value noise in [0, 1].
float Hash(int x, int y, std::uint32_t seed) {
  std::uint32_t h = static_cast<std::uint32_t>(x) * 374761393u +
                    static_cast<std::uint32_t>(y) * 668265263u + seed * 2246822519u;
  h = (h ^ (h >> 13)) * 1274126177u;
  return static_cast<float>((h ^ (h >> 16)) & 0xffffu) / 65535.0f;
}

float ValueNoise(float x, float y, int period, std::uint32_t seed) {
  const int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
  const float fx = x - x0, fy = y - y0;
  const float sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
  auto h = [&](int i, int j) {
    return Hash(((i % period) + period) % period, ((j % period) + period) % period, seed);
  };
  const float a = h(x0, y0) + (h(x0 + 1, y0) - h(x0, y0)) * sx;
  const float b = h(x0, y0 + 1) + (h(x0 + 1, y0 + 1) - h(x0, y0 + 1)) * sx;
  return a + (b - a) * sy;
}

std::size_t Fingerprint(const Sprite& s, const tb::Texture* t) {
  std::size_t h = std::hash<std::string>{}(s.name);
  auto mix = [&h](float v) { h = h * 1000003u ^ std::hash<float>{}(v); };
  mix(static_cast<float>(s.shape));
  for (int i = 0; i < 4; ++i) {
    mix(s.color[i]);
    mix(s.color2[i]);
  }
  mix(s.radius);
  mix(s.thickness);
  mix(static_cast<float>(s.points));
  mix(s.inner);
  mix(s.vertical ? 1.0f : 0.0f);
  h ^= std::hash<std::string>{}(s.texture);
  if (t) h = h * 31u + static_cast<std::size_t>(t->kind) * 7u + std::hash<std::string>{}(t->name);
  return h;
}

std::size_t Fingerprint(const tb::Texture& t) {
  std::size_t h = std::hash<std::string>{}(t.name) ^ static_cast<std::size_t>(t.kind);
  auto mix = [&h](float v) { h = h * 1000003u ^ std::hash<float>{}(v); };
  for (int i = 0; i < 4; ++i) {
    mix(t.color[i]);
    mix(t.color2[i]);
  }
  mix(t.cells);
  mix(static_cast<float>(t.seed));
  mix(t.vertical ? 1.0f : 0.0f);
  // Run-time pictures are never changed in place: a new picture is a new buffer (or file).
  const void* source = t.picture ? static_cast<const void*>(t.picture.get()) : t.pixels.get();
  h = h * 31u ^ std::hash<const void*>{}(source);
  return h;
}

// Bilinear resample of a bitmap to another size.
Bitmap Resample(const Bitmap& src, int w, int h) {
  Bitmap out(w, h);
  if (src.empty()) return out;
  // Where each column samples is the same on every row: worked out once (a picture shown
  // large is hundreds of thousands of texels, made in the frame that first shows it).
  struct Column {
    int x0, x1;
    std::uint32_t fx;
  };
  std::vector<Column> columns(static_cast<std::size_t>(w));
  for (int x = 0; x < w; ++x) {
    const float sx = (x + 0.5f) * src.width / w - 0.5f;
    const int x0 = std::clamp(static_cast<int>(std::floor(sx)), 0, src.width - 1);
    const int x1 = std::min(x0 + 1, src.width - 1);
    const auto fx = static_cast<std::uint32_t>(std::clamp(sx - std::floor(sx), 0.0f, 1.0f) * 256);
    columns[static_cast<std::size_t>(x)] = {x0, x1, fx};
  }
  for (int y = 0; y < h; ++y) {
    const float sy = (y + 0.5f) * src.height / h - 0.5f;
    const int y0 = std::clamp(static_cast<int>(std::floor(sy)), 0, src.height - 1);
    const int y1 = std::min(y0 + 1, src.height - 1);
    const auto fy = static_cast<std::uint32_t>(std::clamp(sy - std::floor(sy), 0.0f, 1.0f) * 256);
    const std::uint32_t* top = src.pixels.data() + static_cast<std::size_t>(y0) * src.width;
    const std::uint32_t* bottom = src.pixels.data() + static_cast<std::size_t>(y1) * src.width;
    std::uint32_t* row = &out.at(0, y);
    for (int x = 0; x < w; ++x) {
      const Column& c = columns[static_cast<std::size_t>(x)];
      row[x] = Bilerp(top[c.x0], top[c.x1], bottom[c.x0], bottom[c.x1], c.fx, fy);
    }
  }
  return out;
}

// A run-time picture as it is; a buffer that does not match its size draws nothing.
Bitmap CopyPixels(const tb::Texture& t) {
  const std::size_t count = static_cast<std::size_t>(std::max(t.size.x, 0)) *
                            static_cast<std::size_t>(std::max(t.size.y, 0));
  const std::shared_ptr<const std::vector<std::uint8_t>> pixels = t.Pixels();
  if (!pixels || count == 0 || pixels->size() != count * 4) return Bitmap(1, 1);
  // A premultiplied channel depends on that channel and the alpha alone: a table of every
  // pair, made by PackPremultiplied itself, gives the very same texels for a few lookups each
  // (a picture is often a quarter of a million of them, converted in the frame that first
  // shows it).
  static const std::vector<std::uint8_t> table = [] {
    std::vector<std::uint8_t> t(256 * 257);
    for (int a = 0; a < 256; ++a) {
      for (int c = 0; c < 256; ++c) {
        const std::uint32_t packed = PackPremultiplied(glm::vec4(c, 0, 0, a) / 255.0f);
        t[static_cast<std::size_t>(a) * 256 + c] = static_cast<std::uint8_t>(packed >> 16);
        if (c == 0) t[256 * 256 + a] = static_cast<std::uint8_t>(packed >> 24);
      }
    }
    return t;
  }();
  Bitmap out(t.size.x, t.size.y);
  const std::uint8_t* p = pixels->data();
  for (std::size_t i = 0; i < count; ++i, p += 4) {
    const std::uint8_t* by_alpha = table.data() + static_cast<std::size_t>(p[3]) * 256;
    out.pixels[i] = (std::uint32_t{table[256 * 256 + p[3]]} << 24) |
                    (std::uint32_t{by_alpha[p[0]]} << 16) | (std::uint32_t{by_alpha[p[1]]} << 8) |
                    by_alpha[p[2]];
  }
  return out;
}

}  // namespace

Bitmap DrawTexture(const tb::Texture& t) {
  if (t.kind == tb::Texture::Kind::Pixels || t.kind == tb::Texture::Kind::Image) {
    return CopyPixels(t);
  }
  const int w = std::clamp(t.size.x, 1, 2048);
  const int h = std::clamp(t.size.y, 1, 2048);
  Bitmap out(w, h);
  const float cells = std::max(t.cells, 1.0f);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const float u = (x + 0.5f) / w, v = (y + 0.5f) / h;
      glm::vec4 c = t.color;
      switch (t.kind) {
        case tb::Texture::Kind::Solid:
          break;
        case tb::Texture::Kind::Gradient:
          c = Mix(t.color, t.color2, t.vertical ? v : u);
          break;
        case tb::Texture::Kind::Checker: {
          const int cx = static_cast<int>(u * cells), cy = static_cast<int>(v * cells);
          c = ((cx + cy) % 2 == 0) ? t.color : t.color2;
          break;
        }
        case tb::Texture::Kind::Stripes: {
          const float s = (t.vertical ? u : v) * cells;
          // Soft edges so that stripes do not shimmer when scaled.
          const float f = s - std::floor(s);
          const float edge = std::clamp((std::fabs(f - 0.5f) - 0.25f) * cells * 4 + 0.5f, 0.f, 1.f);
          c = Mix(t.color2, t.color, edge);
          break;
        }
        case tb::Texture::Kind::Dots: {
          const glm::vec2 cell(u * cells, v * cells);
          const glm::vec2 f = cell - glm::floor(cell) - glm::vec2(0.5f);
          const float px = cells / static_cast<float>(std::min(w, h));  // cell units per pixel
          const float d = (glm::length(f) - 0.28f) / px;
          c = Mix(t.color, t.color2, std::clamp(0.5f - d, 0.0f, 1.0f));
          break;
        }
        case tb::Texture::Kind::Noise: {
          const int period = static_cast<int>(cells);
          const float n = 0.65f * ValueNoise(u * cells, v * cells, period, t.seed) +
                          0.35f * ValueNoise(u * cells * 2, v * cells * 2, period * 2, t.seed + 7);
          c = Mix(t.color, t.color2, n);
          break;
        }
        case tb::Texture::Kind::Pixels:
        case tb::Texture::Kind::Image:
          break;  // copied above
      }
      out.at(x, y) = PackPremultiplied(c);
    }
  }
  return out;
}

Bitmap DrawSprite(const Sprite& s, int width, int height, const tb::Texture* texture) {
  width = std::clamp(width, 1, 4096);
  height = std::clamp(height, 1, 4096);
  Bitmap out(width, height);
  const glm::vec2 half(width * 0.5f, height * 0.5f);
  std::vector<glm::vec2> poly;
  if (s.shape == Sprite::Shape::Star) poly = StarPolygon(half, s.points, s.inner);
  if (s.shape == Sprite::Shape::Heart) poly = HeartPolygon(half);
  if (s.shape == Sprite::Shape::Texture) {
    if (!texture) return out;
    return Resample(DrawTexture(*texture), width, height);
  }
  if (s.shape == Sprite::Shape::Rect || s.shape == Sprite::Shape::Gradient) {
    // No edge to find: every row of a rectangle or of a left-to-right gradient is the same,
    // and every texel of a row of a top-to-bottom one (a full-screen backdrop is one of these,
    // and is made while the first frame waits).
    const bool by_row = s.shape == Sprite::Shape::Gradient && s.vertical;
    for (int y = 0; y < height; ++y) {
      std::uint32_t* row = &out.at(0, y);
      if (by_row) {
        std::fill(row, row + width,
                  Premultiplied(Mix(s.color, s.color2, (y + 0.5f) / height), 1.5f));
      } else if (y == 0) {
        for (int x = 0; x < width; ++x) {
          const glm::vec4 c =
              s.shape == Sprite::Shape::Rect ? s.color : Mix(s.color, s.color2, (x + 0.5f) / width);
          row[x] = Premultiplied(c, 1.5f);
        }
      } else {
        std::copy(&out.at(0, 0), &out.at(0, 0) + width, row);
      }
    }
    return out;
  }
  // One colour over the whole shape, so a texel is known by its coverage alone: inside and
  // outside (most of a sprite) every texel is one of two values, packed once.
  float last_coverage = -1.0f;
  std::uint32_t last_texel = 0;
  // Round shapes (the splash's bubbles among them, made while the first frame waits) are the
  // same mirrored across and down, to the bit: a texel's offset from the centre and its
  // mirror's are exact negatives (whole and half pixels), and their distances read only
  // |p| or p squared. So a quarter is worked out and mirrored into the other three.
  const bool mirrored = s.shape == Sprite::Shape::RoundedRect || s.shape == Sprite::Shape::Circle ||
                        s.shape == Sprite::Shape::Ring;
  PolygonRow row;
  const int rows = mirrored ? (height + 1) / 2 : height;
  const int columns = mirrored ? (width + 1) / 2 : width;
  for (int y = 0; y < rows; ++y) {
    for (int x = 0; x < columns; ++x) {
      const glm::vec2 p(x + 0.5f - half.x, y + 0.5f - half.y);
      float d = -1.0f;  // signed distance to the edge in pixels, negative inside
      switch (s.shape) {
        case Sprite::Shape::Rect:
        case Sprite::Shape::Texture:
        case Sprite::Shape::Gradient:
          break;  // made above
        case Sprite::Shape::RoundedRect:
          d = RoundedBoxDistance(p, half, s.radius);
          break;
        case Sprite::Shape::Circle:
          d = EllipseDistance(p, half);
          break;
        case Sprite::Shape::Ring: {
          const float t = std::max(1.0f, s.thickness);
          d = std::fabs(EllipseDistance(p, half) + t * 0.5f) - t * 0.5f;
          break;
        }
        case Sprite::Shape::Star:
        case Sprite::Shape::Heart:
          if (x == 0) row.Find(p.y, poly);
          d = PolygonDistance(p, poly, row);
          break;
      }
      const float coverage = std::clamp(0.5f - d, 0.0f, 1.0f);
      if (coverage != last_coverage) {
        last_coverage = coverage;
        last_texel = Premultiplied(s.color, coverage);
      }
      out.at(x, y) = last_texel;
      if (mirrored) {
        out.at(width - 1 - x, y) = last_texel;
        out.at(x, height - 1 - y) = last_texel;
        out.at(width - 1 - x, height - 1 - y) = last_texel;
      }
    }
  }
  return out;
}

const Bitmap& ArtCache::SpriteBitmap(const Sprite& sprite, int width, int height,
                                     const tb::Texture* texture) {
  // A picture that does not change across (a rectangle, a top-to-bottom gradient) is made one
  // texel wide, and one that does not change down (a rectangle, a left-to-right gradient) one
  // texel tall: stretched over its place it samples the very same colours, and a full-screen
  // backdrop then costs a column of texels instead of a screen of them (twice over, with the
  // GPU's copy).
  if (sprite.shape == Sprite::Shape::Rect) {
    width = height = 1;
  } else if (sprite.shape == Sprite::Shape::Gradient) {
    (sprite.vertical ? width : height) = 1;
  }
  Key key{sprite.name, Fingerprint(sprite, texture), width, height};
  auto it = entries_.find(key);
  if (it == entries_.end()) {
    // A picture's sprite at each size it shows is resampled from the one copy of the picture
    // kept here, rather than from a fresh one each time.
    Bitmap made = sprite.shape == Sprite::Shape::Texture && texture
                      ? Resample(TextureBitmap(*texture), std::clamp(width, 1, 4096),
                                 std::clamp(height, 1, 4096))
                      : DrawSprite(sprite, width, height, texture);
    it = entries_.emplace(std::move(key), Entry{std::move(made), 0}).first;
    ++made_;
    it->second.bitmap.serial = NewSerial();  // never changed while cached
  }
  it->second.last_used = frame_;
  return it->second.bitmap;
}

const Bitmap& ArtCache::TextureBitmap(const tb::Texture& texture) {
  Key key{"texture:" + texture.name, Fingerprint(texture), texture.size.x, texture.size.y};
  auto it = entries_.find(key);
  if (it == entries_.end()) {
    it = entries_.emplace(std::move(key), Entry{DrawTexture(texture), 0}).first;
    ++made_;
    it->second.bitmap.serial = NewSerial();
  }
  it->second.last_used = frame_;
  return it->second.bitmap;
}

void ArtCache::EndFrame() {
  ++frame_;
  if (entries_.size() < 96) return;
  std::erase_if(entries_,
                [&](const auto& kv) { return frame_ - kv.second.last_used > kKeepPictureFrames; });
}

}  // namespace tb::frontend
