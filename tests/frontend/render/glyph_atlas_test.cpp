#include "frontend/render/glyph_atlas.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace tb::frontend {
namespace {

// Every glyph lies inside its page, away from the edges, and keeps its coverage there.
void ExpectInside(const GlyphAtlas& atlas, const AtlasGlyph& g, std::uint8_t coverage) {
  ASSERT_GE(g.page, 0);
  const Bitmap& page = atlas.page(g.page);
  EXPECT_GE(g.x, 1);
  EXPECT_GE(g.y, 0);
  EXPECT_LE(g.x + g.w, page.width - 1);
  EXPECT_LE(g.y + g.h, page.height - 1);
  const std::uint32_t a = coverage;
  EXPECT_EQ(page.pixels[static_cast<std::size_t>(g.y) * page.width + g.x],
            (a << 24) | (a << 16) | (a << 8) | a);
}

TEST(GlyphAtlas, TheFirstShortPageFillsThenWholePagesFollow) {
  GlyphAtlas atlas;
  auto fill = [](std::uint8_t c) {
    return [c](std::uint8_t* out, int w, int h) {
      for (int i = 0; i < w * h; ++i) out[i] = c;
    };
  };
  // 40 texels tall: three shelves fit the short first page, the fourth goes to a whole one.
  int first_page_glyphs = 0;
  AtlasGlyph last;
  for (int i = 0; i < 48; ++i) {
    last = atlas.Find({0, 40, i}, 40, 40, fill(static_cast<std::uint8_t>(i + 1)));
    ExpectInside(atlas, last, static_cast<std::uint8_t>(i + 1));
    if (last.page == 0) ++first_page_glyphs;
  }
  EXPECT_EQ(atlas.page(0).width, GlyphAtlas::kPageSize);
  EXPECT_EQ(atlas.page(0).height, GlyphAtlas::kFirstPageHeight);
  EXPECT_EQ(first_page_glyphs, 3 * 12);
  ASSERT_EQ(atlas.pages(), 2);
  EXPECT_EQ(atlas.page(1).height, GlyphAtlas::kPageSize);
  // A glyph taller than the first page still has a place; one larger than any page none.
  const AtlasGlyph tall = atlas.Find({1, 300, 1}, 30, 300, fill(9));
  ExpectInside(atlas, tall, 9);
  EXPECT_EQ(atlas.Find({1, 600, 2}, 30, 600, fill(9)).page, -1);
  // Asked again, a glyph is where it was.
  const AtlasGlyph again = atlas.Find({0, 40, 47}, 40, 40, fill(0));
  EXPECT_EQ(again.page, last.page);
  EXPECT_EQ(again.x, last.x);
  EXPECT_EQ(again.y, last.y);
}

}  // namespace
}  // namespace tb::frontend
