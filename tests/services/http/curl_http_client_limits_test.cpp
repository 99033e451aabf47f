// What a hostile or broken server can cost the real client: bodies over their caps,
// pictures that do not decode or are too large, servers that stall or drip.
#include <gtest/gtest.h>

#include <optional>
#include <thread>

#include "services/http/curl_http_client.h"
#include "services/http/http_test_server.h"

namespace tb {
namespace {

using test::HttpTestServer;
using test::PollUntil;

// Every test gets its own server from the fixture, and every Fetch its own client, so the limits
// of one case cannot carry over into the next.
class CurlHttpClientLimitsTest : public ::testing::Test {
 protected:
  // Builds a client with the given limits, sends one request and polls until its callback has
  // stored the result. If none arrives before PollUntil gives up, the check fails but the test
  // goes on with a default HttpResult.
  HttpResult Fetch(const std::string& path, HttpRequestKind kind = HttpRequestKind::kText,
                   HttpLimits limits = {}) {
    CurlHttpClient client(limits);
    std::optional<HttpResult> got;
    auto keep = [&got](HttpResult result) { got = std::move(result); };
    if (kind == HttpRequestKind::kText) {
      client.GetText(server_.Url(path), keep);
    } else {
      client.GetImage(server_.Url(path), keep);
    }
    EXPECT_TRUE(PollUntil(client, [&] { return got.has_value(); })) << path;
    return got.value_or(HttpResult{});
  }

  HttpTestServer server_;
};

// Tests both sides of the cap: 64 x 1024 = 65536 bytes fit and 65537 do not. /sized announces its
// length up front while /chunked does not, so the cap has to hold for a body whose size shows only
// as it arrives.
TEST_F(CurlHttpClientLimitsTest, TextBodyIsCappedAt64KiB) {
  struct Case {
    const char* path;
    bool fits;
  } cases[] = {
      {"/sized/65536", true},
      {"/sized/65537", false},
      {"/chunked/65536", true},
      {"/chunked/65537", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const HttpResult result = Fetch(c.path);
    if (c.fits) {
      EXPECT_EQ(result.outcome, "done");
      EXPECT_EQ(result.body, std::string(65536, 'x'));
    } else {
      EXPECT_TRUE(result.NetworkError());
      EXPECT_EQ(result.body, "");
      // The word "limit" in the message tells this failure apart from other network errors, such
      // as a lost connection.
      EXPECT_NE(result.error.find("limit"), std::string::npos) << result.error;
    }
  }
}

TEST_F(CurlHttpClientLimitsTest, OversizedBodyStopsTheTransferEarly) {
  const HttpResult result = Fetch("/flood");
  EXPECT_TRUE(result.NetworkError());
  EXPECT_EQ(result.body, "");
  // The server notices the hang-up on its next writes; then its reply ends unfinished.
  ASSERT_TRUE(test::WaitUntil([&] { return server_.flood_ended(); }));
  // flood_sent() counts only pieces whose write succeeded, so it would reach kFloodBytes if the
  // client read the body to its end and checked the size afterwards.
  EXPECT_LT(server_.flood_sent(), HttpTestServer::kFloodBytes);
}

TEST_F(CurlHttpClientLimitsTest, DecodesPicturesToRgba) {
  const HttpResult result = Fetch("/image/3x2", HttpRequestKind::kImage);
  ASSERT_EQ(result.outcome, "done");
  EXPECT_EQ(result.body, "");
  ASSERT_EQ(result.image.width, 3);
  ASSERT_EQ(result.image.height, 2);
  // This has to be an ASSERT: the loop below indexes up to byte 3 * 2 * 4 - 1 = 23.
  ASSERT_EQ(result.image.rgba.size(), 3u * 2u * 4u);
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 3; ++x) {
      // Rows follow each other without padding, four bytes a pixel: pixel (2, 1) starts at (1 * 3
      // + 2) * 4 = 20.
      const std::uint8_t* p = &result.image.rgba[static_cast<std::size_t>((y * 3 + x) * 4)];
      // Packs the bytes as 0xRRGGBBAA, the form PixelAt returns; pixel (2, 1) gives 0x504680FF.
      const std::uint32_t got = (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) |
                                (std::uint32_t{p[2]} << 8) | std::uint32_t{p[3]};
      EXPECT_EQ(got, test::PixelAt(x, y)) << x << "," << y;
    }
  }
}

TEST_F(CurlHttpClientLimitsTest, RefusesPicturesThatAreBrokenOrTooBig) {
  // The server makes /image/64x64 with the same MakePng call, so this is the exact size of the
  // reply: a cap of png_bytes must pass and one byte less must fail.
  const std::size_t png_bytes = test::MakePng(64, 64).size();
  HttpLimits exact_body;
  exact_body.max_image_bytes = png_bytes;
  HttpLimits small_body;
  small_body.max_image_bytes = png_bytes - 1;
  // The pixel budget is tested at its edge too: 2048 x 512 is exactly 1048576 pixels and passes,
  // while 1025 x 1024 = 1049600 is refused although both sides are short enough.
  struct Case {
    const char* path;
    HttpLimits limits;
    const char* outcome;
  } cases[] = {
      // Sides up to 2048 pixels, and a budget of 1024 x 1024 pixels in all.
      {"/image/2048x1", {}, "done"},
      {"/image/1x2048", {}, "done"},
      {"/image/2049x1", {}, "network error"},
      {"/image/1x2049", {}, "network error"},
      {"/image/2048x512", {}, "done"},
      {"/image/1024x1024", {}, "done"},
      {"/image/1025x1024", {}, "network error"},
      {"/claims/4096x4096", {}, "network error"},  // refused from its header
      {"/image/64x64", exact_body, "done"},
      {"/image/64x64", small_body, "network error"},
      {"/not-image", {}, "network error"},
      {"/status/404", {}, "404"},  // an error page is no picture, and keeps its status
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const HttpResult result = Fetch(c.path, HttpRequestKind::kImage, c.limits);
    EXPECT_EQ(result.outcome, c.outcome);
    if (result.outcome != "done") {
      EXPECT_EQ(result.image.width, 0);
      EXPECT_TRUE(result.image.rgba.empty());
    }
  }
}

TEST_F(CurlHttpClientLimitsTest, StallingAndDrippingServersTimeOut) {
  HttpLimits quick;
  quick.request_timeout_ms = 300;
  HttpLimits low_speed;  // the drip sends about 20 bytes a second
  // Longer than the 20 seconds PollUntil allows, so in this case only the low-speed rule can end
  // the request in time.
  low_speed.request_timeout_ms = 60'000;
  low_speed.low_speed_bytes_per_second = 1000;
  low_speed.low_speed_seconds = 1;
  struct Case {
    const char* path;
    HttpLimits limits;
  } cases[] = {
      {"/gated", quick},
      {"/drip", quick},
      {"/drip", low_speed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const HttpResult result = Fetch(c.path, HttpRequestKind::kText, c.limits);
    EXPECT_TRUE(result.NetworkError());
    // The drip has delivered some bytes by the time it is cut off; a failed request must not hand
    // over that partial body.
    EXPECT_EQ(result.body, "");
  }
}

}  // namespace
}  // namespace tb
