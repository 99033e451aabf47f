/*
 * Loads asset libraries from small folders written to disk and checks either the joined result or
 * the error text. A fixture gives each test an empty root with an assets/ folder, the test writes
 * JSON files and pictures into it, and AssetLibrary::LoadRoot reads the whole root in one call.
 * Success is a library whose textures and materials can be looked up by name; failure is an empty
 * result plus a message, which the tests search for the file and asset names. Files must be
 * written before the load that is meant to see them.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "engine/assets.h"

namespace {

namespace fs = std::filesystem;

class AssetFiles : public ::testing::Test {
 protected:
  // The process id and the test's name are both in the folder name, so tests running side by side
  // do not share files. Clearing the folder first removes what an aborted run with the same name
  // may have left behind.
  void SetUp() override {
    root_ = fs::temp_directory_path() /
            ("toybox-assets-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_ / "assets");
  }
  void TearDown() override { fs::remove_all(root_); }
  // The stream is a temporary, so the file is flushed and closed when the statement ends and a
  // load right after it sees the full text. The parent folder must exist already, because opening
  // a stream does not create one.
  void Write(const std::string& rel, const std::string& text) {
    std::ofstream(root_ / rel) << text;
  }
  fs::path root_;
};

constexpr const char* kTexture =
    R"({"textures": {"red": {"kind": "gradient", "size": [8, 8], "color": [1, 0, 0, 1],
        "color2": [0.5, 0, 0, 1]}}})";
// Refers to the texture "red" by name without defining it, so it depends on kTexture being loaded
// from another file.
constexpr const char* kMaterial =
    R"({"materials": {"board": {"shader": "lit", "textures": {"_MainTex": "red"}}}})";

TEST_F(AssetFiles, FilesOfTheFolderAreJoinedAndMayNameEachOther) {
  Write("assets/a_textures.json", kTexture);
  Write("assets/b_materials.json", kMaterial);
  std::string error;
  auto lib = tb::AssetLibrary::LoadRoot(root_, nullptr, &error);
  ASSERT_TRUE(lib) << error;
  EXPECT_TRUE(lib->Has(tb::asset_kind::kTexture, "red"));
  EXPECT_TRUE(lib->Has(tb::asset_kind::kMaterial, "board"));
}

TEST_F(AssetFiles, ANameGivenInTwoFilesIsAnErrorNamingBoth) {
  // One definition is in assets.json at the root and the other in the assets/ folder, so the clash
  // is found across both places and neither quietly wins.
  Write("assets.json", kTexture);
  Write("assets/more.json", kTexture);
  std::string error;
  EXPECT_FALSE(tb::AssetLibrary::LoadRoot(root_, nullptr, &error));
  EXPECT_NE(error.find("more.json"), std::string::npos) << error;
  EXPECT_NE(error.find("assets.json"), std::string::npos) << error;
  EXPECT_NE(error.find("\"red\""), std::string::npos) << error;
}

TEST_F(AssetFiles, MalformedPartNamesItsFileAndNoFilesGiveAnEmptyLibrary) {
  std::string error;
  // The assets/ folder exists but holds nothing. That counts as a valid library with no entries,
  // not as a failure.
  auto empty = tb::AssetLibrary::LoadRoot(root_, nullptr, &error);
  ASSERT_TRUE(empty) << error;
  EXPECT_TRUE(empty->textures.empty());
  Write("assets/a.json", kTexture);
  // The text stops right after the colon, so it is cut-off JSON. The sound a.json beside it does
  // not save the load, and the message must point at the broken file.
  Write("assets/broken.json", "{\"textures\": ");
  EXPECT_FALSE(tb::AssetLibrary::LoadRoot(root_, nullptr, &error));
  EXPECT_NE(error.find("broken.json: malformed JSON"), std::string::npos) << error;
}

// Pictures are named by plain file name in the root's textures/ folder, read with the
// library and decoded when first asked for; anything that could point elsewhere, or a
// missing or broken file, fails the load with the texture's name.
TEST_F(AssetFiles, ImageTexturesAreDecodedFromTheTexturesFolder) {
  fs::create_directories(root_ / "textures");
  // A real picture from the repository is used, so the decoder runs on true PNG data. The
  // textures/ folder has to be made first, as the fixture sets up assets/ alone.
  fs::copy_file(fs::path(TOYBOX_SOURCE_DIR) / "content" / "textures" / "fx_spark.png",
                root_ / "textures" / "spark.png");
  Write("assets/a.json", R"({"textures": {"spark": {"kind": "image", "file": "spark.png"}}})");
  std::string error;
  auto lib = tb::AssetLibrary::LoadRoot(root_, nullptr, &error);
  ASSERT_TRUE(lib) << error;
  const tb::Texture& t = lib->textures.at("spark");
  EXPECT_EQ(t.size, glm::ivec2(32, 32));
  const auto pixels = t.Pixels();
  ASSERT_TRUE(pixels);
  EXPECT_EQ(pixels->size(), 32u * 32u * 4u);
  // Four bytes per pixel, rows of 32: row 16, column 16 is pixel 528, and its fourth byte, the
  // alpha, is at 528 * 4 + 3 = 2115.
  EXPECT_EQ((*pixels)[(16 * 32 + 16) * 4 + 3], 255);  // the sparkle's solid middle
  EXPECT_EQ(t.Pixels(), pixels);                      // decoded once, then kept

  // A sound header over pixels that are not: the library loads, and the picture has no
  // pixels (it draws as nothing).
  {
    std::ifstream in(root_ / "textures" / "spark.png", std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // A PNG opens with an 8-byte signature and a 25-byte header chunk, 33 bytes in all. Keeping 40
    // leaves the width and height readable but cuts the picture data off, so the size is known
    // while decoding fails.
    Write("textures/cut.png", bytes.substr(0, 40));
  }
  Write("assets/a.json", R"({"textures": {"cut": {"kind": "image", "file": "cut.png"}}})");
  auto cut = tb::AssetLibrary::LoadRoot(root_, nullptr, &error);
  ASSERT_TRUE(cut) << error;
  EXPECT_EQ(cut->textures.at("cut").size, glm::ivec2(32, 32));
  EXPECT_FALSE(cut->textures.at("cut").Pixels());

  // Pairs one bad texture entry with a piece of the message it must produce. The texture is called
  // "x" throughout, so the loop can check for that name too.
  struct Case {
    const char* json;
    const char* says;
  };
  const Case bad[] = {
      {R"({"textures": {"x": {"kind": "image", "file": "../spark.png"}}})", "plain .png"},
      {R"({"textures": {"x": {"kind": "image", "file": "/etc/passwd"}}})", "plain .png"},
      {R"({"textures": {"x": {"kind": "image", "file": "spark.jpg"}}})", "plain .png"},
      {R"({"textures": {"x": {"kind": "image"}}})", "needs a \"file\""},
      {R"({"textures": {"x": {"kind": "solid", "file": "spark.png"}}})", "only an image"},
      {R"({"textures": {"x": {"kind": "image", "file": "gone.png"}}})", "gone.png: cannot read"},
      {R"({"textures": {"x": {"kind": "image", "file": "text.png"}}})", "not a PNG"},
  };
  // This file has to exist for the last case. Without it that case would end at "cannot read" and
  // the check of the contents would not be reached.
  Write("textures/text.png", "not a picture");
  for (const Case& c : bad) {
    Write("assets/a.json", c.json);
    // Clearing the text keeps a message from the previous case from satisfying the checks of this
    // one.
    error.clear();
    EXPECT_FALSE(tb::AssetLibrary::LoadRoot(root_, nullptr, &error)) << c.json;
    EXPECT_NE(error.find("\"x\""), std::string::npos) << error;
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
  }
}

}  // namespace
