// The game's pictures are drawn from content/art's SVG files by content/tools/gen_art.py; the
// committed textures and their asset list, and the web page's icons, must be what the tool
// makes of the art now.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "engine/picture_file.h"

namespace art_content {

namespace fs = std::filesystem;

// A file that cannot be opened reads as an empty string, so a missing committed file shows up
// later as a failed comparison or decode, not here.
std::string Read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Largest difference of one channel between two pictures; -1 when their sizes differ.
int LargestDifference(const tb::DecodedPicture& a, const tb::DecodedPicture& b) {
  // Equal buffer lengths also keep the loop below inside both buffers.
  if (a.width != b.width || a.height != b.height || a.rgba.size() != b.rgba.size()) return -1;
  int most = 0;
  for (std::size_t i = 0; i < a.rgba.size(); ++i) {
    most = std::max(most, std::abs(static_cast<int>(a.rgba[i]) - static_cast<int>(b.rgba[i])));
  }
  return most;
}

// The PNG pictures of an icon directory (favicon.ico), by their size; empty when it is not one.
std::map<int, std::string> IconPictures(const std::string& ico) {
  // Little-endian reads, as the icon format stores its numbers. The casts to unsigned char stop
  // bytes of 0x80 and above from being sign-extended: bytes 00 01 give 256.
  auto u16 = [&ico](std::size_t at) {
    return static_cast<unsigned>(static_cast<unsigned char>(ico[at])) |
           static_cast<unsigned>(static_cast<unsigned char>(ico[at + 1])) << 8;
  };
  auto u32 = [&](std::size_t at) { return u16(at) | u16(at + 2) << 16; };
  std::map<int, std::string> out;
  // The header is six bytes: a zero word, the type (1 for an icon) and the number of entries. The
  // length is tested first, so the reads after it stay in range.
  if (ico.size() < 6 || u16(0) != 0 || u16(2) != 1) return out;
  for (unsigned i = 0; i < u16(4); ++i) {
    // Entries of 16 bytes follow the header, so the second one starts at 22.
    const std::size_t entry = 6 + 16 * static_cast<std::size_t>(i);
    if (entry + 16 > ico.size()) return {};
    const std::size_t size = u32(entry + 8), at = u32(entry + 12);
    // Subtracting, after the offset is known to fit, avoids a sum that could wrap. In a file of
    // 100 bytes, a picture of 20 at offset 90 is refused, since only 10 remain. One bad entry
    // discards the whole result, not just that picture.
    if (at > ico.size() || size > ico.size() - at) return {};
    const int side = static_cast<unsigned char>(ico[entry]);
    // The width has one byte, so the format writes 256 as 0.
    out[side == 0 ? 256 : side] = ico.substr(at, size);
  }
  return out;
}

// A renderer's rounding may move a channel by a step; anything more is another picture.
void ExpectSamePicture(const std::string& fresh_png, const std::string& kept_png,
                       const std::string& what) {
  const auto fresh = tb::DecodePicture(fresh_png, 4096);
  const auto kept = tb::DecodePicture(kept_png, 4096);
  // A failed ASSERT leaves only this helper; the caller's loop goes on to the next picture.
  ASSERT_TRUE(fresh) << what;
  ASSERT_TRUE(kept) << what;
  const int most = LargestDifference(*fresh, *kept);
  // The lower bound matters: the -1 for differing sizes would otherwise pass as a small
  // difference.
  EXPECT_TRUE(most >= 0 && most <= 2) << what;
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
  // A run stopped by a failed ASSERT leaves its directory behind, and process ids are reused. Old
  // files in it would count as freshly made below.
  fs::remove_all(out);
  fs::create_directories(out);
  const std::string cmd = "python3 '" + (content / "tools" / "gen_art.py").string() + "' --out '" +
                          out.string() + "' --icons '" + (out / "icons").string() + "'";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  const std::string stale = " is stale: run python3 content/tools/gen_art.py";
  // The asset list is text and must match byte for byte; only pictures get a tolerance.
  EXPECT_EQ(Read(out / "assets" / "art.json"), Read(content / "assets" / "art.json"))
      << "assets/art.json" << stale;
  std::set<std::string> made;
  for (const auto& e : fs::directory_iterator(out / "textures")) {
    const std::string name = e.path().filename().string();
    made.insert(name);
    ExpectSamePicture(Read(e.path()), Read(content / "textures" / name),
                      "textures/" + name + stale);
  }
  EXPECT_FALSE(made.empty());
  // The loop above finds stale or missing textures; this one finds committed textures that the
  // tool no longer makes.
  for (const auto& e : fs::directory_iterator(content / "textures")) {
    EXPECT_TRUE(made.count(e.path().filename().string()))
        << "textures/" << e.path().filename().string() << " has no art: remove it";
  }

  // The page's icons, the favicon's pictures one by one.
  const fs::path icons =
      fs::path(TOYBOX_SOURCE_DIR) / "src" / "frontend" / "web" / "page" / "icons";
  const std::string icon_stale = " is stale: run python3 content/tools/gen_art.py";
  std::set<std::string> icon_files;
  for (const auto& e : fs::directory_iterator(out / "icons")) {
    const std::string name = e.path().filename().string();
    icon_files.insert(name);
    if (name == "favicon.ico") {
      const auto fresh = IconPictures(Read(e.path())), kept = IconPictures(Read(icons / name));
      ASSERT_FALSE(fresh.empty());
      // Equal counts, together with every fresh size being found in the kept icon, mean that both
      // hold the same sizes.
      ASSERT_EQ(fresh.size(), kept.size()) << name << icon_stale;
      for (const auto& [side, png] : fresh) {
        ASSERT_TRUE(kept.count(side)) << name << icon_stale;
        ExpectSamePicture(png, kept.at(side), name + " at " + std::to_string(side) + icon_stale);
      }
    } else {
      ExpectSamePicture(Read(e.path()), Read(icons / name), "page icon " + name + icon_stale);
    }
  }
  // Without these two names, a tool that wrote no icons would pass the loop above unnoticed.
  EXPECT_TRUE(icon_files.count("favicon.ico") && icon_files.count("icon-maskable-512.png"));
  for (const auto& e : fs::directory_iterator(icons)) {
    EXPECT_TRUE(icon_files.count(e.path().filename().string()))
        << e.path() << " is made by no art: remove it";
  }
  fs::remove_all(out);
}

}  // namespace art_content
