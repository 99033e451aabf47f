// Per-pixel colour arithmetic on premultiplied ARGB words, in integers (the hot loops of the
// software renderer live on these). Always inlined, even in a debug build, where a call per
// pixel would cost more than the arithmetic.
#pragma once

#include <cstdint>

namespace tb::frontend {

// A colour multiplier: each channel 0 to 256 (256 leaves the channel as it is).
struct Tint {
  std::uint32_t a = 256, r = 256, g = 256, b = 256;
  bool identity() const { return a == 256 && r == 256 && g == 256 && b == 256; }
};

// src over dst; src premultiplied.
[[gnu::always_inline]] inline std::uint32_t BlendOver(std::uint32_t dst, std::uint32_t src) {
  const std::uint32_t sa = src >> 24;
  if (sa == 255) return src;
  if (src == 0) return dst;
  const std::uint32_t ia = 255 - sa;
  std::uint32_t rb = (dst & 0x00ff00ffu) * ia + 0x00800080u;
  rb = ((rb + ((rb >> 8) & 0x00ff00ffu)) >> 8) & 0x00ff00ffu;
  std::uint32_t ag = ((dst >> 8) & 0x00ff00ffu) * ia + 0x00800080u;
  ag = (ag + ((ag >> 8) & 0x00ff00ffu)) & 0xff00ff00u;
  return src + rb + ag;
}

// BlendOver without its shortcuts (the same result for every src): a loop of these has no
// branches, and the compiler makes it vector code.
[[gnu::always_inline]] inline std::uint32_t BlendOverAlways(std::uint32_t dst, std::uint32_t src) {
  const std::uint32_t ia = 255 - (src >> 24);
  std::uint32_t rb = (dst & 0x00ff00ffu) * ia + 0x00800080u;
  rb = ((rb + ((rb >> 8) & 0x00ff00ffu)) >> 8) & 0x00ff00ffu;
  std::uint32_t ag = ((dst >> 8) & 0x00ff00ffu) * ia + 0x00800080u;
  ag = (ag + ((ag >> 8) & 0x00ff00ffu)) & 0xff00ff00u;
  return src + rb + ag;
}

// Multiplies each channel of a premultiplied word by the tint.
[[gnu::always_inline]] inline std::uint32_t Modulate(std::uint32_t c, const Tint& t) {
  const std::uint32_t a = (((c >> 24) & 0xffu) * t.a) >> 8;
  const std::uint32_t r = (((c >> 16) & 0xffu) * t.r) >> 8;
  const std::uint32_t g = (((c >> 8) & 0xffu) * t.g) >> 8;
  const std::uint32_t b = ((c & 0xffu) * t.b) >> 8;
  return (a << 24) | (r << 16) | (g << 8) | b;
}

// Scales a premultiplied word by a coverage 0 to 256.
[[gnu::always_inline]] inline std::uint32_t Scale(std::uint32_t c, std::uint32_t k) {
  const std::uint32_t rb = (((c & 0x00ff00ffu) * k) >> 8) & 0x00ff00ffu;
  const std::uint32_t ag = (((c >> 8) & 0x00ff00ffu) * k) & 0xff00ff00u;
  return rb | ag;
}

// Bilinear mix of four premultiplied texels; fx, fy are 0 to 256.
[[gnu::always_inline]] inline std::uint32_t Bilerp(std::uint32_t c00, std::uint32_t c10,
                                                   std::uint32_t c01, std::uint32_t c11,
                                                   std::uint32_t fx, std::uint32_t fy) {
  const std::uint32_t w11 = (fx * fy) >> 8;
  const std::uint32_t w10 = fx - w11;
  const std::uint32_t w01 = fy - w11;
  const std::uint32_t w00 = 256 - fx - fy + w11;
  const std::uint32_t rb = ((c00 & 0x00ff00ffu) * w00 + (c10 & 0x00ff00ffu) * w10 +
                            (c01 & 0x00ff00ffu) * w01 + (c11 & 0x00ff00ffu) * w11) >>
                           8;
  const std::uint32_t ag = ((c00 >> 8) & 0x00ff00ffu) * w00 + ((c10 >> 8) & 0x00ff00ffu) * w10 +
                           ((c01 >> 8) & 0x00ff00ffu) * w01 + ((c11 >> 8) & 0x00ff00ffu) * w11;
  return (rb & 0x00ff00ffu) | (ag & 0xff00ff00u);
}

}  // namespace tb::frontend
