// The game's pictures are drawn from content/art's SVG files by content/tools/gen_art.py; the
// committed textures and their asset list must be what the tool makes of the art now.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "engine/picture_file.h"

namespace art_content {

namespace fs = std::filesystem;

std::string Read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Largest difference of one channel between two pictures; -1 when their sizes differ.
int LargestDifference(const tb::DecodedPicture& a, const tb::DecodedPicture& b) {
  if (a.width != b.width || a.height != b.height || a.rgba.size() != b.rgba.size()) return -1;
  int most = 0;
  for (std::size_t i = 0; i < a.rgba.size(); ++i) {
    most = std::max(most, std::abs(static_cast<int>(a.rgba[i]) - static_cast<int>(b.rgba[i])));
  }
  return most;
}

TEST(ArtContent, CommittedTexturesMatchTheArt) {
  if (std::system("python3 --version > /dev/null 2>&1") != 0) GTEST_SKIP() << "no python3";
  if (std::system("rsvg-convert --version > /dev/null 2>&1") != 0) {
    GTEST_SKIP() << "no rsvg-convert (librsvg2-bin)";
  }
  const fs::path content = fs::path(TOYBOX_SOURCE_DIR) / "content";
  const fs::path out =
      fs::temp_directory_path() /
      ("toybox-art-" + std::to_string(::getpid()));  // apart from other checkouts' runs
  fs::remove_all(out);
  fs::create_directories(out);
  const std::string cmd =
      "python3 '" + (content / "tools" / "gen_art.py").string() + "' --out '" + out.string() + "'";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  const std::string stale = " is stale: run python3 content/tools/gen_art.py";
  EXPECT_EQ(Read(out / "assets" / "art.json"), Read(content / "assets" / "art.json"))
      << "assets/art.json" << stale;
  std::set<std::string> made;
  for (const auto& e : fs::directory_iterator(out / "textures")) {
    const std::string name = e.path().filename().string();
    made.insert(name);
    const auto fresh = tb::DecodePicture(Read(e.path()), 4096);
    const auto kept = tb::DecodePicture(Read(content / "textures" / name), 4096);
    ASSERT_TRUE(fresh) << name;
    ASSERT_TRUE(kept) << "textures/" << name << stale;
    // A renderer's rounding may move a channel by a step; anything more is another picture.
    const int most = LargestDifference(*fresh, *kept);
    EXPECT_TRUE(most >= 0 && most <= 2) << "textures/" << name << stale;
  }
  EXPECT_FALSE(made.empty());
  for (const auto& e : fs::directory_iterator(content / "textures")) {
    EXPECT_TRUE(made.count(e.path().filename().string()))
        << "textures/" << e.path().filename().string() << " has no art: remove it";
  }
  fs::remove_all(out);
}

}  // namespace art_content
