// CPU pixel buffers shared by every drawing path: the frame being drawn and the textures
// drawn into it.
//
// Pixels are 0xAARRGGBB words (SDL_PIXELFORMAT_ARGB8888, so a frame uploads to a streaming
// texture without conversion). Bitmaps hold premultiplied alpha, which makes blending and
// bilinear filtering free of dark fringes; the frame itself is opaque.
#pragma once

#include <cstdint>
#include <glm/vec4.hpp>
#include <vector>

namespace tb::frontend {

// Packs a straight-alpha colour (components 0 to 1) into a premultiplied ARGB word.
std::uint32_t PackPremultiplied(const glm::vec4& c);
// Packs an opaque colour (alpha ignored).
std::uint32_t PackOpaque(const glm::vec4& c);

struct Bitmap {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;  // premultiplied ARGB, row-major, top row first
  // Names these pixels for caches of what was drawn with them: a bitmap that is never changed
  // again gets a number of its own (NewSerial); 0 (the default) vouches for nothing.
  std::uint64_t serial = 0;

  Bitmap() = default;
  Bitmap(int w, int h) : width(w), height(h), pixels(static_cast<std::size_t>(w) * h, 0u) {}
  bool empty() const { return width <= 0 || height <= 0; }
  std::uint32_t& at(int x, int y) { return pixels[static_cast<std::size_t>(y) * width + x]; }
  std::uint32_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

// A number no bitmap has had before (never 0).
std::uint64_t NewSerial();

class Framebuffer {
 public:
  Framebuffer(int width, int height);

  int width() const { return width_; }
  int height() const { return height_; }
  std::uint32_t* row(int y) { return color_.data() + static_cast<std::size_t>(y) * width_; }
  const std::uint32_t* row(int y) const {
    return color_.data() + static_cast<std::size_t>(y) * width_;
  }
  float* depth_row(int y) { return depth_.data() + static_cast<std::size_t>(y) * width_; }
  const std::vector<std::uint32_t>& pixels() const { return color_; }

  void Clear(std::uint32_t argb);
  // Every depth to "infinitely far" (smaller depths are nearer).
  void ClearDepth();

  // RGBA bytes for image writers, optionally shrunk by an integer factor (box filter).
  std::vector<std::uint8_t> ToRgba(int shrink = 1) const;

 private:
  int width_;
  int height_;
  std::vector<std::uint32_t> color_;
  std::vector<float> depth_;
};

}  // namespace tb::frontend
