// The content's own pictures get the checks downloaded ones get.
#include "engine/picture_file.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

namespace tb {
namespace picture_file_test {
namespace {

std::string Corpus(const std::string& name) {
  std::ifstream in(TOYBOX_SOURCE_DIR "/fuzz/corpus/picture/" + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(PictureFile, APngWhoseDataInflatesPastItsSizeIsNotDecoded) {
  // 64 x 64 pixels by its header, 10 MB of picture data once inflated.
  const std::string bomb = Corpus("png-inflates-past-its-size.png");
  ASSERT_FALSE(bomb.empty());
  EXPECT_TRUE(PictureSize(bomb, 4096));
  EXPECT_FALSE(DecodePicture(bomb, 4096));
  const PictureFile file(bomb, {64, 64}, 4096);
  EXPECT_EQ(file.Pixels(), nullptr);

  const auto good = DecodePicture(Corpus("rgba.png"), 4096);
  ASSERT_TRUE(good);
  EXPECT_EQ(good->rgba.size(), static_cast<std::size_t>(good->width) * good->height * 4);
}

}  // namespace
}  // namespace picture_file_test
}  // namespace tb
