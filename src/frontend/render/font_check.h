// Whether a font file is whole, before the rasteriser sees it. stb_truetype trusts every
// offset and count a font holds and reads wherever they point, so a truncated or damaged
// file (a copy cut short, a disk error) makes it read past the end of the file, and a
// composite glyph that names itself makes it recurse for ever. This walks what it reads: the
// table directory, the tables it uses, the character map it picks, every glyph's outline and
// the kerning it looks up, and says what is wrong with the first thing that does not fit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tb::frontend {

// The checks of one font. The tables are checked when it is opened (cheap: a font's table
// directory, metrics, glyph index, character map and kerning); each glyph's outline when it is
// first asked for, so that a run reads only the glyphs it draws (a mapped font file stays
// mostly on disk).
class FontCheck {
 public:
  // Checks the TrueType font in `data` (the font at offset 0); on failure answers nothing
  // and says why in `why`, a few words.
  static std::optional<FontCheck> Open(const unsigned char* data, std::size_t size,
                                       std::string* why);
  // Whether glyph `index` exists and its outline (with every glyph it is made of, nested at
  // most a few deep and never itself) lies whole inside the font.
  bool GlyphWhole(int index) const;
  int glyphs() const { return glyphs_; }

 private:
  const unsigned char* data_ = nullptr;
  std::size_t size_ = 0;
  int glyphs_ = 0;
  std::size_t glyf_ = 0, glyf_size_ = 0;    // where the glyf table lies in the file
  std::vector<std::uint32_t> loca_;         // glyphs + 1 offsets into glyf
  mutable std::vector<std::int8_t> known_;  // per glyph: 0 not checked, 1 whole, -1 not

  bool Check(int index, int depth) const;
};

// Every check at once (the opening ones and every glyph's): empty when the font is whole.
std::string WhyFontNotWhole(const unsigned char* data, std::size_t size);

}  // namespace tb::frontend
