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
