#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "engine/assets.h"

namespace {

namespace fs = std::filesystem;

class AssetFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() /
            ("toybox-assets-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
             "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_ / "assets");
  }
  void TearDown() override { fs::remove_all(root_); }
  void Write(const std::string& rel, const std::string& text) {
    std::ofstream(root_ / rel) << text;
  }
  fs::path root_;
};

constexpr const char* kTexture =
    R"({"textures": {"red": {"kind": "gradient", "size": [8, 8], "color": [1, 0, 0, 1],
        "color2": [0.5, 0, 0, 1]}}})";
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
  auto empty = tb::AssetLibrary::LoadRoot(root_, nullptr, &error);
  ASSERT_TRUE(empty) << error;
  EXPECT_TRUE(empty->textures.empty());
  Write("assets/a.json", kTexture);
  Write("assets/broken.json", "{\"textures\": ");
  EXPECT_FALSE(tb::AssetLibrary::LoadRoot(root_, nullptr, &error));
  EXPECT_NE(error.find("broken.json: malformed JSON"), std::string::npos) << error;
}

}  // namespace
