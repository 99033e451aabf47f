/*
 * Find returns a known glyph from the map; otherwise it picks a spot on the last page, has the
 * callback rasterise into scratch_, and copies that coverage into the page. pages_ and packing_
 * grow in step, one entry each per page, and only their last entries take new glyphs. Reset clears
 * the map with them, since remembered places index into pages_.
 */
#include "frontend/render/glyph_atlas.h"

#include <algorithm>

namespace tb::frontend {

namespace {
constexpr int kGlyphGap = 1;  // empty texels between glyphs (and before the first)
}

AtlasGlyph GlyphAtlas::Find(const Key& key, int w, int h, const Rasterise& draw) {
  if (auto it = glyphs_.find(key); it != glyphs_.end()) return it->second;
  AtlasGlyph g;
  // With both gaps counted, 510 texels is the most a side may have. Refusals are remembered too,
  // without calling draw.
  if (w <= 0 || h <= 0 || w + 2 * kGlyphGap > kPageSize || h + 2 * kGlyphGap > kPageSize) {
    glyphs_.emplace(key, g);
    return g;
  }
  // The last page's open shelf, a new shelf below it, or a new page.
  if (pages_.empty()) {
    pages_.push_back(std::make_unique<Bitmap>(kPageSize, kFirstPageHeight));
    packing_.push_back({kGlyphGap, 0, kGlyphGap});
  }
  Page* p = &packing_.back();
  if (p->cursor_x + w + kGlyphGap > kPageSize) {
    p->shelf_y += p->shelf_h + kGlyphGap;
    p->shelf_h = 0;
    p->cursor_x = kGlyphGap;
  }
  if (p->shelf_y + h + kGlyphGap > pages_.back()->height) {
    pages_.push_back(std::make_unique<Bitmap>(kPageSize, kPageSize));
    packing_.push_back({kGlyphGap, 0, kGlyphGap});
    // push_back may have moved the entries, so the old pointer can't be used.
    p = &packing_.back();
  }
  g.page = static_cast<int>(pages_.size()) - 1;
  g.x = p->cursor_x;
  g.y = p->shelf_y;
  g.w = w;
  g.h = h;
  p->cursor_x += w + kGlyphGap;
  p->shelf_h = std::max(p->shelf_h, h);

  scratch_.assign(static_cast<std::size_t>(w) * h, 0);
  draw(scratch_.data(), w, h);
  Bitmap& page = *pages_.back();
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const std::uint32_t a = scratch_[static_cast<std::size_t>(y) * w + x];
      page.at(g.x + x, g.y + y) = (a << 24) | (a << 16) | (a << 8) | a;
    }
  }
  page.serial = NewSerial();
  glyphs_.emplace(key, g);
  return g;
}

void GlyphAtlas::Reset() {
  pages_.clear();
  packing_.clear();
  glyphs_.clear();
}

}  // namespace tb::frontend
