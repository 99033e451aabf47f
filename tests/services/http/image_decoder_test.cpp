#include "services/http/image_decoder.h"

#include <gtest/gtest.h>

#include "services/http/http_test_helpers.h"

namespace tb {
namespace {

TEST(ImageDecoderTest, DecodesWithinTheLimitsOnly) {
  const std::string png = test::MakePng(8, 4);
  struct Case {
    const char* name;
    std::string bytes;
    int max_width;
    int max_height;
    bool decodes;
  } cases[] = {
      {"whole picture", png, 8, 4, true},
      {"one pixel too wide", png, 7, 4, false},
      {"one pixel too tall", png, 8, 3, false},
      {"cut short after its header", png.substr(0, png.size() / 2), 8, 4, false},
      {"not a picture", "<html></html>", 8, 4, false},
      {"empty", "", 8, 4, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string error;
    const auto image = DecodeImage(c.bytes, c.max_width, c.max_height, &error);
    ASSERT_EQ(image.has_value(), c.decodes) << error;
    if (c.decodes) {
      EXPECT_EQ(image->width, 8);
      EXPECT_EQ(image->height, 4);
      EXPECT_EQ(image->rgba.size(), 8u * 4u * 4u);
      EXPECT_EQ(error, "");
    } else {
      EXPECT_NE(error, "");
    }
  }
}

}  // namespace
}  // namespace tb
