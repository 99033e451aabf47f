/*
 * Packs float colours into ARGB words, numbers bitmaps, and keeps a frame's colour and depth as
 * two arrays of width times height. Each array has its own clear, so starting a depth-tested frame
 * afresh takes both calls. Export reads only the colours.
 */
#include "frontend/render/framebuffer.h"

#include <algorithm>
#include <atomic>
#include <limits>

namespace tb::frontend {

namespace {

// Clamping first keeps the result within 8 bits, so shifted channels cannot spill into each other;
// adding 0.5 rounds, so 0.5 gives 128.
std::uint32_t Channel(float v) {
  return static_cast<std::uint32_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f);
}

}  // namespace

std::uint64_t NewSerial() {
  static std::atomic<std::uint64_t> next{0};
  // Incrementing before returning makes the first serial 1, and the atomic keeps threads from
  // sharing one.
  return ++next;
}

std::uint32_t PackPremultiplied(const glm::vec4& c) {
  const float a = std::clamp(c.w, 0.0f, 1.0f);
  // Red 1 at alpha 0.5 packs to 0x80800000.
  return (Channel(a) << 24) | (Channel(c.x * a) << 16) | (Channel(c.y * a) << 8) | Channel(c.z * a);
}

std::uint32_t PackOpaque(const glm::vec4& c) {
  return 0xff000000u | (Channel(c.x) << 16) | (Channel(c.y) << 8) | Channel(c.z);
}

Framebuffer::Framebuffer(int width, int height)
    : width_(width),
      height_(height),
      color_(static_cast<std::size_t>(width) * height, 0xff000000u),
      depth_(static_cast<std::size_t>(width) * height, std::numeric_limits<float>::infinity()) {}

void Framebuffer::Clear(std::uint32_t argb) {
  std::fill(color_.begin(), color_.end(), argb);
}

void Framebuffer::ClearDepth() {
  std::fill(depth_.begin(), depth_.end(), std::numeric_limits<float>::infinity());
}

std::vector<std::uint8_t> Framebuffer::ToRgba(int shrink) const {
  shrink = std::max(1, shrink);
  // Division drops leftover edge pixels: width 101 shrunk by 2 gives 50 columns.
  const int w = width_ / shrink;
  const int h = height_ / shrink;
  std::vector<std::uint8_t> out(static_cast<std::size_t>(w) * h * 4);
  const int n = shrink * shrink;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      int r = 0, g = 0, b = 0;
      for (int sy = 0; sy < shrink; ++sy) {
        const std::uint32_t* src = row(y * shrink + sy) + x * shrink;
        for (int sx = 0; sx < shrink; ++sx) {
          r += (src[sx] >> 16) & 0xff;
          g += (src[sx] >> 8) & 0xff;
          b += src[sx] & 0xff;
        }
      }
      std::uint8_t* o = &out[(static_cast<std::size_t>(y) * w + x) * 4];
      // Half of n rounds the average: a sum of 10 over 4 pixels gives 3.
      o[0] = static_cast<std::uint8_t>((r + n / 2) / n);
      o[1] = static_cast<std::uint8_t>((g + n / 2) / n);
      o[2] = static_cast<std::uint8_t>((b + n / 2) / n);
      o[3] = 255;
    }
  }
  return out;
}

}  // namespace tb::frontend
