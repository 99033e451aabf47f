/*
 * Checks that a TrueType font held in memory can be read without leaving its bounds, as far as the
 * rasteriser's lookups go. Open runs the table checks in order: the directory and metrics checks
 * fill a Font, and the character map, kerning and GPOS checks read it. A check answers with an
 * empty string for success or with the reason for failure. Glyph outlines are left until
 * GlyphWhole asks for one, and the verdict is remembered. The resulting FontCheck points into the
 * caller's bytes, which must outlive it.
 */
#include "frontend/render/font_check.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tb::frontend {
namespace {

// Big-endian reads within one range of the file; any read outside it fails the whole check.
class Range {
 public:
  // Borrows the bytes without copying them; parts made by Sub and From point into the same memory.
  Range(const unsigned char* data, std::size_t size) : data_(data), size_(size) {}
  std::size_t size() const { return size_; }
  // Subtracts instead of adding at + n, which could wrap round for a huge n. With size 12 and at
  // 10, n may be at most 2; the first test keeps the subtraction from going below zero.
  bool Has(std::size_t at, std::size_t n) const { return at <= size_ && n <= size_ - at; }
  std::optional<std::uint16_t> U16(std::size_t at) const {
    if (!Has(at, 2)) return std::nullopt;
    return static_cast<std::uint16_t>((data_[at] << 8) | data_[at + 1]);
  }
  std::optional<std::uint32_t> U32(std::size_t at) const {
    if (!Has(at, 4)) return std::nullopt;
    // Widened before shifting, because a byte promotes to int and a high one shifted by 24 would
    // not fit it.
    return (std::uint32_t{data_[at]} << 24) | (std::uint32_t{data_[at + 1]} << 16) |
           (std::uint32_t{data_[at + 2]} << 8) | data_[at + 3];
  }
  std::optional<std::uint8_t> U8(std::size_t at) const {
    if (!Has(at, 1)) return std::nullopt;
    return data_[at];
  }
  // The part [at, at + n), or nothing when it does not fit.
  std::optional<Range> Sub(std::size_t at, std::size_t n) const {
    if (!Has(at, n)) return std::nullopt;
    return Range(data_ + at, n);
  }
  const unsigned char* Start() const { return data_; }
  // For offsets that come without a length: the part runs to the end of this range. An offset
  // equal to the size gives an empty range, whose reads then fail.
  std::optional<Range> From(std::size_t at) const {
    if (at > size_) return std::nullopt;
    return Range(data_ + at, size_ - at);
  }

 private:
  const unsigned char* data_;
  std::size_t size_;
};

// What the checks share. CheckDirectory fills the tables, then CheckMetrics fills the rest from
// them.
struct Font {
  Range file;
  std::map<std::uint32_t, Range> tables;
  int glyphs = 0;
  bool long_loca = false;
  std::vector<std::uint32_t> loca;  // glyphs + 1 offsets into glyf

  // Packs the four characters in the order U32 reads them from the file, so "head" becomes
  // 0x68656164 and matches the key stored by CheckDirectory. The tag must have four characters.
  std::optional<Range> Table(const char* tag) const {
    const std::uint32_t key = (std::uint32_t(tag[0]) << 24) | (std::uint32_t(tag[1]) << 16) |
                              (std::uint32_t(tag[2]) << 8) | std::uint32_t(tag[3]);
    auto it = tables.find(key);
    if (it == tables.end()) return std::nullopt;
    return it->second;
  }
};

std::string CheckDirectory(Font& f) {
  const auto version = f.file.U32(0);
  if (!version) return "shorter than a font's header";
  if (*version != 0x00010000u && *version != 0x74727565u)  // 1.0 or "true"
    return "not a TrueType font";
  const auto count = f.file.U16(4);
  // Covers the whole list at once, 16 bytes an entry after a 12-byte header (10 tables need 172
  // bytes), which is why the reads in the loop can be dereferenced without a test.
  if (!count || !f.file.Has(12, std::size_t{*count} * 16)) return "its table list is cut short";
  for (std::size_t i = 0; i < *count; ++i) {
    const std::size_t at = 12 + i * 16;
    const std::uint32_t tag = *f.file.U32(at);
    const std::uint32_t offset = *f.file.U32(at + 8), length = *f.file.U32(at + 12);
    const auto table = f.file.Sub(offset, length);
    if (!table) return "a table runs past the end of the file (cut short?)";
    // Of two tables with the same tag, emplace keeps the first.
    f.tables.emplace(tag, *table);
  }
  // Later checks dereference these tables without looking, so a missing one has to be refused
  // here.
  for (const char* tag : {"cmap", "head", "hhea", "hmtx", "loca", "glyf", "maxp"})
    if (!f.Table(tag)) return std::string("no ") + tag + " table";
  return {};
}

std::string CheckMetrics(Font& f) {
  const Range head = *f.Table("head"), maxp = *f.Table("maxp"), hhea = *f.Table("hhea");
  const auto loca_format = head.U16(50);
  // The format at byte 50 says how loca stores its offsets: 0 for 16 bits, 1 for 32.
  if (!head.Has(0, 54) || !loca_format || *loca_format > 1) return "a broken head table";
  f.long_loca = *loca_format == 1;
  const auto glyphs = maxp.U16(4);
  if (!glyphs || *glyphs == 0) return "a broken maxp table";
  f.glyphs = *glyphs;
  const auto metrics = hhea.U16(34);
  if (!hhea.Has(0, 36) || !metrics || *metrics == 0 || *metrics > f.glyphs)
    return "a broken hhea table";
  // The first glyphs have 4 bytes each (advance and bearing) and the rest 2 (bearing alone): 100
  // glyphs with 3 full metrics need 12 + 194 = 206 bytes.
  const std::size_t hmtx = std::size_t{*metrics} * 4 + std::size_t(f.glyphs - *metrics) * 2;
  if (!f.Table("hmtx")->Has(0, hmtx)) return "its hmtx table is cut short";
  const Range loca = *f.Table("loca"), glyf = *f.Table("glyf");
  // One more than the glyphs, since glyph g runs from entry g to entry g + 1; the loop below
  // therefore includes the last index.
  f.loca.resize(static_cast<std::size_t>(f.glyphs) + 1);
  for (std::size_t g = 0; g <= static_cast<std::size_t>(f.glyphs); ++g) {
    // Just one of the two reads is tried, as the format says, so both being empty means the entry
    // is missing.
    const auto at = f.long_loca ? loca.U32(g * 4) : std::optional<std::uint32_t>();
    const auto at16 = f.long_loca ? std::optional<std::uint16_t>() : loca.U16(g * 2);
    if (!at && !at16) return "its loca table is cut short";
    // Short offsets are stored halved: 150 means byte 300.
    f.loca[g] = at ? *at : std::uint32_t{*at16} * 2;
    // Offsets may repeat (an empty glyph) but not go back. Check relies on this when it subtracts
    // one from the next.
    if (f.loca[g] > glyf.size() || (g > 0 && f.loca[g] < f.loca[g - 1]))
      return "a glyph lies outside the glyf table";
  }
  return {};
}

// The character map subtable stb_truetype picks (Unicode on Windows, else Unicode), checked
// as far as its lookups read.
std::string CheckCmap(const Font& f) {
  const Range cmap = *f.Table("cmap");
  const auto count = cmap.U16(2);
  if (!count || !cmap.Has(4, std::size_t{*count} * 8)) return "a broken cmap table";
  std::optional<std::uint32_t> chosen;
  for (std::size_t i = 0; i < *count; ++i) {
    const std::size_t at = 4 + i * 8;
    const std::uint16_t platform = *cmap.U16(at), encoding = *cmap.U16(at + 2);
    // The loop does not stop at a match, so the last suitable record wins.
    if ((platform == 3 && (encoding == 1 || encoding == 10)) || platform == 0)
      chosen = *cmap.U32(at + 4);
  }
  if (!chosen) return "no Unicode character map";
  // The subtable is measured against the end of the cmap table, not against the length it states
  // for itself.
  const auto sub = cmap.From(*chosen);
  const auto format = sub ? sub->U16(0) : std::nullopt;
  if (!format) return "its character map lies outside the cmap table";
  const Range s = *sub;
  switch (*format) {
    // A 6-byte header and 256 one-byte glyph numbers: 262.
    case 0:
      return s.Has(0, 262) ? "" : "its character map is cut short";
    case 6: {
      const auto n = s.U16(8);
      return n && s.Has(10, std::size_t{*n} * 2) ? "" : "its character map is cut short";
    }
    case 4: {
      const auto seg_x2 = s.U16(6);
      if (!seg_x2 || *seg_x2 == 0 || *seg_x2 % 2) return "a broken character map";
      // Four arrays of two bytes per segment, with two spare bytes after the first. For 4 segments
      // the ends start at 14, starts at 24, deltas at 32 and range offsets at 40, so 48 bytes are
      // needed.
      const std::size_t segs = *seg_x2 / 2;
      const std::size_t ends = 14, starts = ends + 2 * segs + 2, deltas = starts + 2 * segs,
                        ranges = deltas + 2 * segs;
      if (!s.Has(ranges, 2 * segs)) return "its character map is cut short";
      // The lookups also read the table's search fields past the ends, and through each
      // range offset into the glyph ids that follow.
      if (!s.U16(12) || !s.U16(10) || !s.U16(8)) return "its character map is cut short";
      const std::uint16_t shift = *s.U16(12), search = *s.U16(8);
      if (!s.Has(ends, std::size_t{shift} + 2) || !s.Has(ends, std::size_t{search}))
        return "a broken character map";
      for (std::size_t k = 0; k < segs; ++k) {
        const std::uint16_t end = *s.U16(ends + 2 * k), start = *s.U16(starts + 2 * k);
        const std::uint16_t offset = *s.U16(ranges + 2 * k);
        // A zero offset means the glyph comes from the delta alone, with no further read; a
        // segment whose start is past its end matches no character.
        if (offset == 0 || start > end) continue;
        // A range offset counts from its own position, and the last character reads furthest. With
        // ranges at 40, k = 1, offset 6 and characters 65 to 90, that is 40 + 2 + 6 + 50 = 98, so
        // 100 bytes must exist.
        const std::size_t last = ranges + 2 * k + offset + 2 * std::size_t(end - start);
        if (!s.Has(last, 2)) return "its character map points past its end";
      }
      return {};
    }
    case 12:
    // Both kinds share a layout: a 16-byte header, then 12 bytes a group.
    case 13: {
      const auto groups = s.U32(12);
      return groups && s.Has(16, std::size_t{*groups} * 12) ? "" : "its character map is cut short";
    }
    default:
      // Any other kind (the high-byte map of format 2 among them) the rasteriser has no
      // lookup for: it stops on an assertion rather than finding no glyph.
      return "a character map of a kind not read (format " + std::to_string(*format) + ")";
  }
}

// A simple outline: its contour ends, instructions, flags and coordinates all inside it.
bool SimpleGlyphFits(const Range& g, int contours) {
  // Skips the contour count and bounding box, which Check has already found present.
  std::size_t at = 10;
  if (!g.Has(at, std::size_t(contours) * 2)) return false;
  int points = 0;
  for (int c = 0; c < contours; ++c) {
    const int end = *g.U16(at + 2 * static_cast<std::size_t>(c));
    if (c > 0 && end + 1 <= points) return false;  // each contour ends after the last
    // A contour's end is the index of its last point, so the total is one more than the last end.
    points = end + 1;
  }
  at += std::size_t(contours) * 2;
  const auto instructions = g.U16(at);
  if (!instructions) return false;
  at += 2 + *instructions;
  std::size_t x_bytes = 0, y_bytes = 0;
  // Flags are run-length coded: with bit 8 set, the next byte says how many further points share
  // the flag, so a 4 there covers 5 points in all.
  for (int p = 0; p < points;) {
    const auto flag = g.U8(at++);
    if (!flag) return false;
    int repeat = 1;
    if (*flag & 8) {
      const auto more = g.U8(at++);
      if (!more) return false;
      repeat += *more;
    }
    // A run past the last point is cut, so that it adds no coordinate bytes for points that do not
    // exist.
    repeat = std::min(repeat, points - p);
    // A short x takes 1 byte; otherwise bit 16 means it equals the previous one and takes none,
    // else 2. The y line does the same with bits 4 and 32.
    x_bytes += std::size_t(repeat) * ((*flag & 2) ? 1 : ((*flag & 16) ? 0 : 2));
    y_bytes += std::size_t(repeat) * ((*flag & 4) ? 1 : ((*flag & 32) ? 0 : 2));
    p += repeat;
  }
  return g.Has(at, x_bytes + y_bytes);
}

// The first kern subtable, as far as its pair search reads.
std::string CheckKern(const Font& f) {
  const auto kern = f.Table("kern");
  if (!kern) return {};
  const auto tables = kern->U16(2);
  if (!tables || *tables < 1) return {};
  const auto pairs = kern->U16(10);
  // 18 bytes of headers, then 6 a pair: 10 pairs need 78 bytes.
  if (!pairs || !kern->Has(18, std::size_t{*pairs} * 6)) return "its kern table is cut short";
  return {};
}

// The largest index a coverage table can answer (reads past its pair sets use it).
std::size_t MostCoverageIndex(const Range& c) {
  // Call it after CoverageFits, since the reads here are not tested. Format 1 answers the count
  // itself, one above its last index. In format 2 a range from 20 to 25 that starts at index 3
  // reaches 8.
  const std::uint16_t format = *c.U16(0), count = *c.U16(2);
  if (format == 1) return count;
  std::size_t most = 0;
  for (std::size_t r = 0; format == 2 && r < count; ++r) {
    const std::uint16_t start = *c.U16(4 + r * 6), end = *c.U16(6 + r * 6);
    const std::uint16_t first = *c.U16(8 + r * 6);
    if (end >= start) most = std::max(most, std::size_t{first} + (end - start));
  }
  return most;
}

bool CoverageFits(const Range& c) {
  const auto format = c.U16(0), count = c.U16(2);
  if (!format || !count) return false;
  if (*format == 1) return c.Has(4, std::size_t{*count} * 2);
  if (*format == 2) return c.Has(4, std::size_t{*count} * 6);
  return true;  // read as "not covered"
}

// Format 1 lists a class per glyph, 2 bytes each from byte 6; format 2 lists ranges of 6 bytes
// from byte 4. Other formats pass unmeasured.
bool ClassDefFits(const Range& c) {
  const auto format = c.U16(0);
  if (!format) return false;
  if (*format == 1) {
    const auto count = c.U16(4);
    return count && c.Has(6, std::size_t{*count} * 2);
  }
  if (*format == 2) {
    const auto count = c.U16(2);
    return count && c.Has(4, std::size_t{*count} * 6);
  }
  return true;
}

// The pair adjustments stb_truetype looks up in GPOS, as far as it reads them.
std::string CheckGpos(const Font& f) {
  const auto gpos = f.Table("GPOS");
  if (!gpos) return {};
  const Range t = *gpos;
  const auto major = t.U16(0), minor = t.U16(2);
  if (!major || !minor || *major != 1 || *minor != 0) return {};  // not read
  const std::string bad = "a broken GPOS table";
  const auto list_at = t.U16(8);
  const auto list = list_at ? t.From(*list_at) : std::nullopt;
  const auto lookups = list ? list->U16(0) : std::nullopt;
  if (!lookups || !list->Has(2, std::size_t{*lookups} * 2)) return bad;
  for (std::size_t i = 0; i < *lookups; ++i) {
    // Offsets in GPOS count from the start of the structure holding them: lookups from the list,
    // subtables from their lookup, and coverage, sets and classes from their subtable.
    const auto lookup = list->From(*list->U16(2 + 2 * i));
    if (!lookup || !lookup->Has(0, 6)) return bad;
    // Type 2 is pair adjustment; the other types are passed over unchecked.
    if (*lookup->U16(0) != 2) continue;
    const std::uint16_t subtables = *lookup->U16(4);
    if (!lookup->Has(6, std::size_t{subtables} * 2)) return bad;
    for (std::size_t k = 0; k < subtables; ++k) {
      const auto sub = lookup->From(*lookup->U16(6 + 2 * k));
      if (!sub || !sub->Has(0, 8)) return bad;
      const auto coverage = sub->From(*sub->U16(2));
      if (!coverage || !CoverageFits(*coverage)) return bad;
      const std::uint16_t format = *sub->U16(0);
      // Leaves the subtables that give just an x advance for the first glyph, so a pair record is
      // 4 bytes: the second glyph and one value.
      if (*sub->U16(4) != 4 || *sub->U16(6) != 0) continue;  // value formats not read
      if (format == 1) {
        const auto sets = sub->U16(8);
        if (!sets) return bad;
        // The lookup reads a pair set's offset and count for any index the coverage answers
        // before it compares the index with the number of sets.
        const std::size_t most = std::max<std::size_t>(MostCoverageIndex(*coverage) + 1, *sets);
        // If the coverage can answer 8 and there are 5 sets, 9 offsets are checked.
        if (!sub->Has(10, most * 2)) return bad;
        for (std::size_t s = 0; s < most; ++s) {
          const auto pairs = sub->From(*sub->U16(10 + 2 * s));
          const auto count = pairs ? pairs->U16(0) : std::nullopt;
          if (!count) return bad;
          // Beyond the stated sets the count alone has to be readable, not the pairs.
          if (s < *sets && !pairs->Has(2, std::size_t{*count} * 4)) return bad;
        }
      } else if (format == 2) {
        if (!sub->Has(0, 16)) return bad;
        const auto one = sub->From(*sub->U16(8)), two = sub->From(*sub->U16(10));
        if (!one || !two || !ClassDefFits(*one) || !ClassDefFits(*two)) return bad;
        // One 2-byte value for each pair of classes: 10 by 20 classes take 400 bytes after the
        // 16-byte header.
        const std::size_t records = std::size_t{*sub->U16(12)} * *sub->U16(14) * 2;
        if (!sub->Has(16, records)) return bad;
      }
    }
  }
  return {};
}

}  // namespace

std::optional<FontCheck> FontCheck::Open(const unsigned char* data, std::size_t size,
                                         std::string* why) {
  auto fail = [why](std::string text) -> std::optional<FontCheck> {
    if (why) *why = std::move(text);
    return std::nullopt;
  };
  if (data == nullptr) return fail("no data");
  Font f{Range(data, size), {}, 0, false, {}};
  // The order matters: CheckMetrics dereferences tables that CheckDirectory has proved present.
  // These two fill the Font and so take it by non-const reference, which gives them another type
  // than the checks in the next loop.
  for (auto check : {CheckDirectory, CheckMetrics}) {
    if (std::string text = check(f); !text.empty()) return fail(text);
  }
  for (auto check : {CheckCmap, CheckKern, CheckGpos}) {
    if (std::string text = check(f); !text.empty()) return fail(text);
  }
  FontCheck out;
  out.data_ = data;
  out.size_ = size;
  out.glyphs_ = f.glyphs;
  const Range glyf = *f.Table("glyf");
  out.glyf_ = static_cast<std::size_t>(glyf.Start() - data);
  out.glyf_size_ = glyf.size();
  out.loca_ = std::move(f.loca);
  // 0 is not checked yet, 1 whole and -1 broken.
  out.known_.assign(static_cast<std::size_t>(f.glyphs), 0);
  return out;
}

bool FontCheck::GlyphWhole(int index) const {
  return Check(index, 0);
}

// Remembers its verdict in known_ although it is const. An index out of range is not whole.
bool FontCheck::Check(int index, int depth) const {
  // Composites nest a few deep in real fonts; deeper (or round in a circle) is refused.
  constexpr int kMostDepth = 8;
  if (index < 0 || index >= glyphs_ || depth > kMostDepth) return false;
  // The reference stays valid through the recursion because known_ is not resized there.
  std::int8_t& known = known_[static_cast<std::size_t>(index)];
  if (known != 0) return known > 0;
  const std::uint32_t from = loca_[static_cast<std::size_t>(index)];
  const std::uint32_t to = loca_[static_cast<std::size_t>(index) + 1];
  bool whole = true;
  if (from != to) {  // an empty glyph has no outline to read
    const Range glyf(data_ + glyf_, glyf_size_);
    const auto glyph = glyf.Sub(from, to - from);
    whole = glyph && glyph->Has(0, 10);
    // Read as signed: a negative count, such as 0xFFFF for -1, marks a composite glyph.
    const auto contours = whole ? static_cast<std::int16_t>(*glyph->U16(0)) : 0;
    if (whole && contours >= 0) {
      whole = SimpleGlyphFits(*glyph, contours);
    } else if (whole) {
      // While its parts are checked the glyph counts as broken: one that contains itself is.
      known = -1;
      std::size_t at = 10;
      for (bool more = true; whole && more;) {
        const auto flags = glyph->U16(at), part = glyph->U16(at + 2);
        // A part placed by matching points (no x/y offset) the rasteriser does not read: it
        // would stop on an assertion, and without one read its offsets as the next part.
        if (!flags || !part || !(*flags & 2)) {
          whole = false;
          break;
        }
        // Flags and part index take 4 bytes, then two offsets of 2 bytes each with bit 1 set or 1
        // byte each without. The tests below add 2, 4 or 8 bytes for a scale, separate x and y
        // scales or a full 2 x 2 matrix. Flags 1, 2 and 8 together make 10 bytes.
        at += 4 + ((*flags & 1) ? 4 : 2);
        if (*flags & 8) {
          at += 2;
        } else if (*flags & 64) {
          at += 4;
        } else if (*flags & 128) {
          at += 8;
        }
        // Tests that the record fits before descending into its part; bit 32 then says whether
        // another record follows.
        whole = glyph->Has(0, at) && *part != index && Check(*part, depth + 1);
        more = (*flags & 32) != 0;
      }
    }
  }
  known = whole ? 1 : -1;
  return whole;
}

// Runs Open and then all the outlines, stopping at the first broken glyph. An empty string means
// the font is whole.
std::string WhyFontNotWhole(const unsigned char* data, std::size_t size) {
  std::string why;
  const auto font = FontCheck::Open(data, size, &why);
  if (!font) return why;
  for (int g = 0; g < font->glyphs(); ++g)
    if (!font->GlyphWhole(g)) return "glyph " + std::to_string(g) + " is not whole";
  return {};
}

}  // namespace tb::frontend
