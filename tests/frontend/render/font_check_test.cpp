// A font that is not whole is refused before the rasteriser reads it, and the next face is
// tried.
#include "frontend/render/font_check.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "frontend/render/text_renderer.h"

namespace tb::frontend {
namespace font_check_test {
namespace {

namespace fs = std::filesystem;

std::string SystemFont() {
  const auto files = FontFiles(false);
  for (const std::string& f : files)
    if (f.find("/usr/") == 0) {
      std::ifstream in(f, std::ios::binary);
      return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
  return {};
}

TEST(FontCheck, TheWholeFontPassesAndEveryCutOfItIsRefused) {
  const std::string font = SystemFont();
  if (font.empty()) GTEST_SKIP() << "no DejaVu font installed";
  const auto* bytes = reinterpret_cast<const unsigned char*>(font.data());
  EXPECT_EQ(WhyFontNotWhole(bytes, font.size()), "");
  // The first 150 KB (the cut that crashed the rasteriser), and thirty more along the file.
  std::vector<std::size_t> cuts = {150'000, 0, 11, 12 + 16 * 3};
  for (int i = 1; i <= 30; ++i) cuts.push_back(font.size() * i / 31);
  for (std::size_t cut : cuts) {
    SCOPED_TRACE(cut);
    std::string why;
    EXPECT_FALSE(FontCheck::Open(bytes, cut, &why));
    EXPECT_FALSE(why.empty());
  }
}

// Big-endian fields of a font file, and where its tables start.
struct FontBytes {
  const std::string& font;
  std::size_t U16(std::size_t at) const {
    return std::size_t(static_cast<unsigned char>(font[at])) << 8 |
           static_cast<unsigned char>(font[at + 1]);
  }
  std::size_t U32(std::size_t at) const { return U16(at) << 16 | U16(at + 2); }
  std::size_t Table(const char* tag) const {
    for (std::size_t t = 0; t < U16(4); ++t)
      if (font.compare(12 + 16 * t, 4, tag) == 0) return U32(12 + 16 * t + 8);
    return 0;
  }
};

// The offset of the Unicode character map subtable the rasteriser would pick, as it picks it
// (the last Unicode entry of the cmap table's list).
std::size_t ChosenCharacterMap(const std::string& font) {
  const FontBytes f{font};
  const std::size_t cmap = f.Table("cmap");
  if (cmap == 0) return 0;
  std::size_t chosen = 0;
  for (std::size_t i = 0; i < f.U16(cmap + 2); ++i) {
    const std::size_t record = cmap + 4 + 8 * i;
    const std::size_t platform = f.U16(record), encoding = f.U16(record + 2);
    if ((platform == 3 && (encoding == 1 || encoding == 10)) || platform == 0)
      chosen = cmap + f.U32(record + 4);
  }
  return chosen;
}

// A composite glyph whose part is placed by matching points, which the rasteriser does not
// read, is refused alone; the rest of the font is drawn.
TEST(FontCheck, ACompositePartPlacedByPointsIsRefused) {
  std::string font = SystemFont();
  if (font.empty()) GTEST_SKIP() << "no DejaVu font installed";
  const FontBytes f{font};
  const std::size_t head = f.Table("head"), loca = f.Table("loca"), glyf = f.Table("glyf");
  const bool long_loca = f.U16(head + 50) == 1;
  const auto glyph_at = [&](std::size_t g) {
    return glyf + (long_loca ? f.U32(loca + 4 * g) : 2 * f.U16(loca + 2 * g));
  };
  int composite = -1;
  for (std::size_t g = 0; g < f.U16(f.Table("maxp") + 4) && composite < 0; ++g)
    if (glyph_at(g) != glyph_at(g + 1) && f.U16(glyph_at(g)) == 0xffff) composite = int(g);
  ASSERT_GE(composite, 0) << "no composite glyph in the font";
  font[glyph_at(std::size_t(composite)) + 11] &= ~char{2};  // the first part's x/y flag
  std::string why;
  const auto check =
      FontCheck::Open(reinterpret_cast<const unsigned char*>(font.data()), font.size(), &why);
  ASSERT_TRUE(check) << why;
  EXPECT_FALSE(check->GlyphWhole(composite));
  EXPECT_TRUE(check->GlyphWhole(0));
}

// A character map the rasteriser has no lookup for would stop it on an assertion.
TEST(FontCheck, ACharacterMapOfAKindNotReadIsRefused) {
  const std::string font = SystemFont();
  if (font.empty()) GTEST_SKIP() << "no DejaVu font installed";
  const std::size_t map = ChosenCharacterMap(font);
  ASSERT_GT(map, 0u);
  for (unsigned char format : {2, 8, 10, 14, 99}) {
    SCOPED_TRACE(int(format));
    std::string changed = font;
    changed[map] = 0;
    changed[map + 1] = static_cast<char>(format);
    std::string why;
    EXPECT_FALSE(FontCheck::Open(reinterpret_cast<const unsigned char*>(changed.data()),
                                 changed.size(), &why));
    EXPECT_NE(why.find("character map"), std::string::npos) << why;
  }
}

TEST(FontCheck, AGlyphThatIsNotWholeIsRefusedAlone) {
  const std::string font = SystemFont();
  if (font.empty()) GTEST_SKIP() << "no DejaVu font installed";
  std::string why;
  const auto check =
      FontCheck::Open(reinterpret_cast<const unsigned char*>(font.data()), font.size(), &why);
  ASSERT_TRUE(check) << why;
  EXPECT_TRUE(check->GlyphWhole(0));
  EXPECT_TRUE(check->GlyphWhole(check->glyphs() - 1));
  EXPECT_FALSE(check->GlyphWhole(check->glyphs()));
  EXPECT_FALSE(check->GlyphWhole(-1));
}

// A cut copy first in TOYBOX_FONT_DIR: one line says so and the system's face draws the text.
TEST(FontCheck, TheRendererPassesOverACutFontToTheNext) {
  const std::string font = SystemFont();
  if (font.empty()) GTEST_SKIP() << "no DejaVu font installed";
  const fs::path dir = fs::temp_directory_path() / ("toybox-fonts-" + std::to_string(getpid()));
  fs::create_directories(dir);
  std::ofstream(dir / "DejaVuSans.ttf", std::ios::binary) << font.substr(0, 150'000);
  const char* old = std::getenv("TOYBOX_FONT_DIR");
  const std::optional<std::string> kept = old ? std::optional<std::string>(old) : std::nullopt;
  setenv("TOYBOX_FONT_DIR", dir.c_str(), 1);
  ::testing::internal::CaptureStderr();
  bool ok = false;
  std::size_t width = 0;
  {
    TextRenderer text;
    ok = text.ok();
    TextRequest req;
    req.text = "Level No 7";
    req.size = 40;
    width = static_cast<std::size_t>(text.Layout(req).width);
  }
  const std::string err = ::testing::internal::GetCapturedStderr();
  if (kept) {
    setenv("TOYBOX_FONT_DIR", kept->c_str(), 1);
  } else {
    unsetenv("TOYBOX_FONT_DIR");
  }
  fs::remove_all(dir);
  EXPECT_TRUE(ok);
  EXPECT_GT(width, 0u);
  EXPECT_NE(err.find("is not a whole font"), std::string::npos) << err;
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
}

}  // namespace
}  // namespace font_check_test
}  // namespace tb::frontend
