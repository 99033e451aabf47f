// Text runs laid out from glyph atlases: the DejaVu faces rasterised with stb_truetype, one
// glyph at a time, into atlas pages that every renderer samples (the software raster copies
// them, the GPU renderer binds them as textures), so text looks alike everywhere and needs
// no platform font library.
//
// A run is laid out to fit its rectangle: wrapped at the rectangle's width and, when it is
// still too tall or a word is too wide, set smaller (down to half the asked size) so that
// nothing is clipped. Glyphs are white with alpha; the painter tints them. Runs are cached by
// everything that shapes them, and entries not drawn for a while are dropped.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "frontend/render/draw_target.h"
#include "frontend/render/glyph_atlas.h"

namespace tb::frontend {

struct TextRequest {
  std::string text;  // UTF-8; "\n" breaks lines
  int size = 32;     // pixel size asked for (of the em square)
  bool bold = false;
  int align = 1;       // 0 left, 1 centre, 2 right (lines within the run)
  int box_width = 0;   // pixels available; 0 for no limit
  int box_height = 0;  // pixels available; 0 for no limit

  auto key() const { return std::tie(text, size, bold, align, box_width, box_height); }
  friend bool operator<(const TextRequest& a, const TextRequest& b) { return a.key() < b.key(); }
};

// One glyph of a run: where it sits (run pixels, origin top-left) and where its picture is.
struct PlacedGlyph {
  int x = 0, y = 0;  // top-left of the glyph's picture in the run
  AtlasGlyph glyph;
};

struct TextRun {
  int width = 0;   // pixels
  int height = 0;  // pixels
  std::vector<PlacedGlyph> glyphs;
  bool empty() const { return width <= 0 || height <= 0 || glyphs.empty(); }
};

class TextRenderer {
 public:
  TextRenderer();
  ~TextRenderer();
  TextRenderer(const TextRenderer&) = delete;
  TextRenderer& operator=(const TextRenderer&) = delete;

  // Whether the fonts opened (without them every run is empty). They are opened on first
  // need: by this or by the first run laid out.
  bool ok() const;

  // The run laid out (empty for empty text or without fonts); valid until the next call to
  // EndFrame.
  const TextRun& Layout(const TextRequest& request);
  // Runs laid out so far (each one a cache miss).
  std::size_t runs_made() const { return runs_made_; }
  // Draws a run: its top-left pixel at `origin`, one run pixel along `du` and `dv` on screen
  // (unit vectors for text at its own size), tinted by `tint` (straight alpha).
  void Draw(DrawTarget& target, const TextRun& run, glm::vec2 origin, glm::vec2 du, glm::vec2 dv,
            const glm::vec4& tint) const;
  // Drops runs not drawn for a number of frames (and starts the atlas afresh when it has
  // grown too large).
  void EndFrame();

  const GlyphAtlas& atlas() const { return atlas_; }

 private:
  struct Face;
  struct Entry {
    TextRun run;
    std::uint64_t last_used = 0;
  };
  TextRun Shape(const TextRequest& r);
  TextRun ShapeAt(const TextRequest& r, int size, Face& face);

  mutable bool opened_ = false;
  mutable std::unique_ptr<Face> regular_;
  mutable std::unique_ptr<Face> bold_;  // null when only the regular face was found
  GlyphAtlas atlas_;
  std::size_t runs_made_ = 0;
  std::map<TextRequest, Entry> cache_;
  std::uint64_t frame_ = 0;
  TextRun empty_;
};

// Where the DejaVu faces are looked for (the first that exists wins).
std::string FindFontFile(bool bold);
// Every file the face may be read from, in the order tried (TOYBOX_FONT_DIR first).
std::vector<std::string> FontFiles(bool bold);

}  // namespace tb::frontend
