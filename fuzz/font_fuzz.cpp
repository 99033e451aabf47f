// Feeds arbitrary bytes as a font: the check refuses what is not whole, and what it lets
// through the rasteriser reads without going past the end (the sanitizers watch), laying out
// and drawing a few characters, the missing-glyph box and a pair's kerning.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#define STB_TRUETYPE_IMPLEMENTATION
#include <stb/stb_truetype.h>

#include "frontend/render/font_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // A copy of exactly the input's size, so reading one byte past it is caught.
  const std::vector<unsigned char> font(data, data + size);
  std::string why;
  const auto check = tb::frontend::FontCheck::Open(font.data(), font.size(), &why);
  if (!check) {
    if (why.empty()) __builtin_trap();
    return 0;
  }
  stbtt_fontinfo info{};
  if (!stbtt_InitFont(&info, font.data(), 0)) return 0;
  int ascent = 0, descent = 0, gap = 0;
  stbtt_GetFontVMetrics(&info, &ascent, &descent, &gap);
  const float scale = stbtt_ScaleForMappingEmToPixels(&info, 12.0f);
  int previous = -1;
  for (int cp : {0x41, 0x56, 0x67, 0x20, 0x00e9, 0x263a, 0xfffd}) {  // A V g space é ☺ �
    int g = stbtt_FindGlyphIndex(&info, cp);
    if (!check->GlyphWhole(g)) g = 0;
    int advance = 0, lsb = 0;
    stbtt_GetGlyphHMetrics(&info, g, &advance, &lsb);
    if (previous >= 0) stbtt_GetGlyphKernAdvance(&info, previous, g);
    previous = g;
    if (!check->GlyphWhole(g)) continue;
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    stbtt_GetGlyphBitmapBox(&info, g, scale, scale, &x0, &y0, &x1, &y1);
    const int w = x1 - x0, h = y1 - y0;
    if (w <= 0 || h <= 0 || w > 64 || h > 64) continue;
    std::vector<unsigned char> bitmap(static_cast<std::size_t>(w) * h);
    stbtt_MakeGlyphBitmap(&info, bitmap.data(), w, h, w, scale, scale, g);
  }
  return 0;
}
