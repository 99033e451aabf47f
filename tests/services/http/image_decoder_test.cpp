#include "services/http/image_decoder.h"

#include <gtest/gtest.h>
#include <stb/stb_image_write.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "engine/picture_checks.h"
#include "services/http/http_test_helpers.h"
#include "services/http/image_decode_queue.h"

namespace tb {
namespace {

TEST(ImageDecoderTest, DecodesWithinTheLimitsOnly) {
  const std::string png = test::MakePng(8, 4);
  struct Case {
    const char* name;
    std::string bytes;
    int max_width;
    int max_height;
    std::size_t max_pixels;
    bool decodes;
  } cases[] = {
      {"whole picture", png, 8, 4, 0, true},
      {"one pixel too wide", png, 7, 4, 0, false},
      {"one pixel too tall", png, 8, 3, 0, false},
      {"within the pixel budget", png, 8, 4, 32, true},
      {"over the pixel budget", png, 8, 4, 31, false},
      {"cut short after its header", png.substr(0, png.size() / 2), 8, 4, 0, false},
      {"not a picture", "<html></html>", 8, 4, 0, false},
      {"empty", "", 8, 4, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string error;
    const auto image = DecodeImage(c.bytes, c.max_width, c.max_height, &error, c.max_pixels);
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

TEST(ImageDecoderTest, PictureBombIsRefusedFromItsHeader) {
  // A few bytes that claim 4096 x 4096 pixels (64 MB decoded): refused before decoding, so
  // nothing near that size is ever allocated.
  const std::string bomb = test::PngClaiming(4096, 4096);
  std::string error;
  EXPECT_FALSE(DecodeImage(bomb, HttpLimits{}, &error));
  EXPECT_NE(error.find("4096x4096"), std::string::npos) << error;
}

TEST(ImageDecoderTest, KeepsToTileFormatsAndRefusesFilesThatOverrunTheDecoder) {
  // The picture fuzzer's corpus: well-formed files of each format, and the inputs that once
  // made the decoder write or read past its buffers.
  const std::string dir = TOYBOX_SOURCE_DIR "/fuzz/corpus/picture/";
  struct Case {
    const char* file;
    bool decodes;
  } cases[] = {
      {"rgba.png", true},
      {"palette.png", true},
      {"rgb16.png", true},
      {"stripe.jpg", true},  // progressive: tables defined between its scans
      {"dot.gif", true},
      {"small.bmp", true},
      {"tiny.ppm", false},
      {"tiny.tga", false},
      {"claims-huge.png", false},
      {"jpeg-huffman-overflow.jpg", false},
      {"jpeg-huffman-past-segment.jpg", false},
      {"jpeg-huffman-in-header.jpg", false},
      {"jpeg-undefined-table.jpg", false},
      {"pnm-16-bit-overflow.pgm", false},
      {"png-data-chunk-claims-2gb.png", false},
      {"png-inflates-past-its-size.png", false},  // 64 x 64 pixels, 10 MB of data
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    std::ifstream in(dir + c.file, std::ios::binary);
    ASSERT_TRUE(in);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::string error;
    EXPECT_EQ(DecodeImage(bytes, HttpLimits{}, &error).has_value(), c.decodes) << error;
  }
  // A baseline JPEG as an encoder writes it.
  std::string jpeg;
  const std::vector<std::uint8_t> pixels(16 * 8 * 3, 200);
  stbi_write_jpg_to_func(
      [](void* out, void* data, int size) {
        static_cast<std::string*>(out)->append(static_cast<const char*>(data),
                                               static_cast<std::size_t>(size));
      },
      &jpeg, 16, 8, 3, pixels.data(), 90);
  std::string error;
  const auto decoded = DecodeImage(jpeg, HttpLimits{}, &error);
  ASSERT_TRUE(decoded) << error;
  EXPECT_EQ(decoded->width, 16);
}

// A progressive JPEG with one of its scans repeated: each scan costs the decoder a pass over
// the whole picture, so a few megabytes of repeats would keep it busy for minutes. Refused
// from its markers, unread; the file as it was still decodes.
TEST(ImageDecoderTest, RefusesAJpegOfTooManyScans) {
  std::ifstream in(TOYBOX_SOURCE_DIR "/fuzz/corpus/picture/stripe.jpg", std::ios::binary);
  const std::string jpeg{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  const std::size_t last_scan = jpeg.rfind("\xff\xda");
  const std::size_t end = jpeg.rfind("\xff\xd9");
  ASSERT_NE(last_scan, std::string::npos);
  ASSERT_NE(end, std::string::npos);
  const std::string scan = jpeg.substr(last_scan, end - last_scan);
  for (const int repeats : {kMaxJpegScans, 200'000}) {
    SCOPED_TRACE(repeats);
    std::string bomb = jpeg.substr(0, end);
    for (int i = 0; i < repeats; ++i) bomb += scan;
    bomb += "\xff\xd9";
    std::string error;
    EXPECT_FALSE(DecodeImage(bomb, HttpLimits{}, &error));
    EXPECT_NE(error.find("scans"), std::string::npos) << error;
  }
  std::string error;
  EXPECT_TRUE(DecodeImage(jpeg, HttpLimits{}, &error)) << error;
}

TEST(ImageDecodeQueueTest, DecodesOnItsWorkerAndHandsTheResultBack) {
  for (auto mode : {ImageDecodeQueue::Mode::kWorker, ImageDecodeQueue::Mode::kInline}) {
    ImageDecodeQueue queue(mode);
    auto good = queue.Decode(test::MakePng(3, 2), HttpLimits{});
    auto bad = queue.Decode("<html></html>", HttpLimits{});
    ASSERT_TRUE(test::WaitUntil([&] { return good->Ready() && bad->Ready(); }));
    std::string error;
    const auto image = good->Take(&error);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width, 3);
    EXPECT_EQ(image->rgba.size(), 3u * 2u * 4u);
    EXPECT_FALSE(bad->Take(&error));
    EXPECT_NE(error, "");
  }
}

TEST(ImageDecodeQueueTest, DroppedJobsAndAQueueGoingAwayLeaveNothingBehind) {
  // Handles dropped at once (a cancelled request) and a queue destroyed with work waiting:
  // the worker stops cleanly (ASan and the thread sanitizer-free build both check this).
  auto queue = std::make_unique<ImageDecodeQueue>();
  for (int i = 0; i < 8; ++i) queue->Decode(test::MakePng(64, 64), HttpLimits{});
  auto kept = queue->Decode(test::MakePng(2, 2), HttpLimits{});
  ASSERT_TRUE(test::WaitUntil([&] { return kept->Ready(); }));
  EXPECT_TRUE(kept->Take(nullptr));
  for (int i = 0; i < 8; ++i) queue->Decode(test::MakePng(64, 64), HttpLimits{});
  queue.reset();
}

}  // namespace
}  // namespace tb
