// Pages of glyph pictures packed in shelves: white, premultiplied (every channel is the
// coverage), a texel of space around each so that bilinear sampling never picks up a
// neighbour. A page only gains glyphs; each gain gives it a new serial, so a renderer that
// keeps a copy (a GPU texture) knows to refresh it.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <tuple>
#include <vector>

#include "frontend/render/framebuffer.h"

namespace tb::frontend {

struct AtlasGlyph {
  int page = -1;                   // -1: nothing to draw (a space)
  int x = 0, y = 0, w = 0, h = 0;  // texels within the page
};

class GlyphAtlas {
 public:
  // Texels a side: a page holds a screen's text, and one that gains a glyph is sent to the
  // GPU again whole, so pages stay small. The first page is a quarter as tall: the first
  // screens show a few words.
  static constexpr int kPageSize = 512;
  static constexpr int kFirstPageHeight = 128;

  // Who the glyph is: face (0 regular, 1 bold), pixel size, glyph index in the face.
  using Key = std::tuple<int, int, int>;
  // Draws a glyph of w x h coverage bytes (row stride w) into `out`.
  using Rasterise = std::function<void(std::uint8_t* out, int w, int h)>;

  // The glyph's place, rasterising it (w x h texels) on first sight. A glyph larger than a
  // page is not kept (an empty glyph).
  AtlasGlyph Find(const Key& key, int w, int h, const Rasterise& draw);
  const Bitmap& page(int i) const { return *pages_[static_cast<std::size_t>(i)]; }
  int pages() const { return static_cast<int>(pages_.size()); }
  // Forgets every glyph (pages are made again as glyphs are asked for).
  void Reset();

 private:
  struct Page {
    int shelf_y = 0, shelf_h = 0, cursor_x = 0;
  };
  std::vector<std::unique_ptr<Bitmap>> pages_;
  std::vector<Page> packing_;
  std::map<Key, AtlasGlyph> glyphs_;
  std::vector<std::uint8_t> scratch_;
};

}  // namespace tb::frontend
