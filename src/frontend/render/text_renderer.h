// Text runs as bitmaps, through SDL_ttf and the DejaVu faces (no display needed: SDL_ttf
// only rasterises glyphs).
//
// A run is laid out to fit its rectangle: wrapped at the rectangle's width and, when it is
// still too tall or a word is too wide, set smaller (down to half the asked size) so that
// nothing is clipped. Runs are white with alpha; the painter tints them. Results are cached
// by everything that shapes them, and entries not drawn for a while are dropped.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <tuple>

#include "frontend/render/framebuffer.h"

struct _TTF_Font;

namespace tb::frontend {

struct TextRequest {
  std::string text;  // UTF-8; "\n" breaks lines
  int size = 32;     // pixel size asked for
  bool bold = false;
  int align = 1;       // 0 left, 1 centre, 2 right (lines within the run)
  int box_width = 0;   // pixels available; 0 for no limit
  int box_height = 0;  // pixels available; 0 for no limit

  auto key() const { return std::tie(text, size, bold, align, box_width, box_height); }
  friend bool operator<(const TextRequest& a, const TextRequest& b) { return a.key() < b.key(); }
};

class TextRenderer {
 public:
  TextRenderer();
  ~TextRenderer();
  TextRenderer(const TextRenderer&) = delete;
  TextRenderer& operator=(const TextRenderer&) = delete;

  // Whether the fonts opened (without them every run is empty).
  bool ok() const { return regular_ != nullptr; }

  // The run's bitmap (empty for empty text or without fonts); valid until the next call to
  // EndFrame.
  const Bitmap& Render(const TextRequest& request);
  // Drops runs not drawn for a number of frames.
  void EndFrame();

 private:
  struct Entry {
    Bitmap bitmap;
    std::uint64_t last_used = 0;
  };
  Bitmap Rasterise(const TextRequest& r);

  _TTF_Font* regular_ = nullptr;
  _TTF_Font* bold_ = nullptr;
  bool owns_ttf_ = false;
  std::map<TextRequest, Entry> cache_;
  std::uint64_t frame_ = 0;
  Bitmap empty_;
};

// Where the DejaVu faces are looked for (the first that exists wins).
std::string FindFontFile(bool bold);

}  // namespace tb::frontend
