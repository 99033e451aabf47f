// The holder and the tiles with the real client against real servers on the loopback
// interface: slow, failing, broken, oversized and mislabelled replies.
#include <gtest/gtest.h>

#include <algorithm>

#include "remote/remote_world.h"
#include "services/http/curl_http_client.h"
#include "services/http/http_test_server.h"
#include "support/raw_socket_server.h"

namespace toybox {
namespace {

using tb::test::HttpTestServer;
using tb::test::RawSocketServer;
using testing::RemoteWorld;
using testing::Tile;

// Picture and text are served by one server, so a single request log, paths(), shows both kinds of
// request in the order they came.
Links At(HttpTestServer& server, const std::string& image_path, const std::string& text_path) {
  Links links;
  links.ImageUrl = server.Url(image_path);
  links.TextUrl = server.Url(text_path);
  return links;
}

std::size_t Count(const std::vector<std::string>& paths, const std::string& path) {
  return static_cast<std::size_t>(std::count(paths.begin(), paths.end(), path));
}

// Each test gets a new server and client, so the request log starts empty. A RemoteWorld is a
// local of the test body and goes before these members do, which keeps its rule that the client
// outlives it.
class RemoteLoopbackTest : public ::testing::Test {
 protected:
  // Steps a frame (the one that starts what was added), then until no request is in flight.
  bool Settle(RemoteWorld& w) {
    // InFlight() is also 0 before anything has been sent, so without this frame the wait could end
    // at once with no request made.
    w.Frame();
    return w.FramesUntil([this] { return http_.InFlight() == 0; });
  }

  HttpTestServer server_;
  tb::CurlHttpClient http_;  // after the server: idle connections close first
};

TEST_F(RemoteLoopbackTest, ASlowEntryZeroDelaysEntryOne) {
  RemoteWorld w(http_);
  w.AddHolder({At(server_, "/gated", "/body?text=https://zero.test/"),
               At(server_, "/image/6x4", "/body?text=https://one.test/")});
  ASSERT_TRUE(w.FramesUntil([this] { return Count(server_.paths(), "/body") == 2; }))
      << "the texts are a walk of their own";
  // Twenty further frames give an early request for entry 1's picture the chance to reach the log
  // before the count is checked.
  w.Frames(20);
  EXPECT_EQ(Count(server_.paths(), "/image/6x4"), 0u) << "entry 1 waits for entry 0";
  // Entry 0's picture request now ends with a text body. The walk has to go on to entry 1 after
  // such a failure, not only after a success.
  server_.gate().Open();
  ASSERT_TRUE(Settle(w));
  const auto& links = w.holder()->_links;
  EXPECT_FALSE(links[0].CpTexture) << "\"late\" is no picture";
  ASSERT_TRUE(links[1].CpTexture);
  EXPECT_EQ(links[1].CpTexture->size, glm::ivec2(6, 4));
  EXPECT_EQ(links[0].Link, "https://zero.test/");
  EXPECT_EQ(links[1].Link, "https://one.test/");
}

TEST_F(RemoteLoopbackTest, BadRepliesNeverBecomeAPictureOrALink) {
  RawSocketServer reset([](int socket) {
    RawSocketServer::ReadRequestHead(socket);
    RawSocketServer::SendAll(socket, "HTTP/1.1 200 OK\r\nContent-Length: 5000\r\n\r\nhttps://");
    RawSocketServer::ResetOnClose(socket);
  });
  struct Case {
    const char* name;
    std::string image;
    std::string text;
  };
  const Case cases[] = {
      {"404", server_.Url("/status/404"), server_.Url("/status/404")},
      {"500", server_.Url("/status/500"), server_.Url("/status/500")},
      {"connection reset", reset.Url("/a.png"), reset.Url("/a.txt")},
      {"body over the limit", server_.Url("/flood"), server_.Url("/chunked/70000")},
      {"announced body over the limit", server_.Url("/sized/9000000"), server_.Url("/sized/70000")},
      {"not an image", server_.Url("/not-image"), server_.Url("/redirect/5")},
      {"picture too large", server_.Url("/image/4097x1"), server_.Url("/loop")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RemoteWorld w(http_);
    // Links is filled by position with the text address before the picture address, the reverse of
    // Case. The last two fields start empty, so a value found there later can only have come from
    // a reply.
    w.AddHolder({Links{"bad", c.text, c.image, std::nullopt, {}}});
    Tile tile = w.AddTile(0);
    ASSERT_TRUE(Settle(w));
    w.Frames(2);
    EXPECT_FALSE(w.holder()->_links[0].CpTexture);
    EXPECT_FALSE(w.holder()->_links[0].Link);
    EXPECT_FALSE(tile.showing());
    // Called directly, since the button is not interactable; the missing link alone has to keep
    // anything from being opened.
    tile.tile->OpenLink();
    EXPECT_TRUE(w.t.system.opened.empty());
  }
}

TEST_F(RemoteLoopbackTest, AStatusTextWithTwoPointsIsKeptButIsNoNumber) {
  RemoteWorld w(http_);
  w.t.system.version = "0.1.0";
  cpManager& holder = w.AddHolder({}, /*status_texts=*/true);
  // Replaces the addresses AddHolder filled in. This works because no frame has run yet; the first
  // one comes in Settle.
  holder.AdsStatusLink = server_.Url("/body?text=1.2.3");
  holder.bannerAdLink = server_.Url("/status/404");
  // A value other than 0 tells "left alone" apart from "reset to 0" when the text cannot be read
  // as a number.
  holder.AdsVersionID = 4.0f;
  ASSERT_TRUE(Settle(w));
  EXPECT_EQ(holder.getAdsStatus, "1.2.3");
  EXPECT_FLOAT_EQ(holder.AdsVersionID, 4.0f);
  EXPECT_EQ(holder.getBannerStatus, "error page 404") << "status texts keep error pages";
  EXPECT_FLOAT_EQ(holder.versionID, 0.0f);
  EXPECT_TRUE(w.Logged("the ad status \"1.2.3\" is not a decimal number"));
  EXPECT_TRUE(w.Logged("the app version \"0.1.0\" is not a decimal number"));
}

TEST_F(RemoteLoopbackTest, RemovedAdsTilesSendNoRequest) {
  RemoteWorld w(http_);
  w.t.prefs.SetInt("removeads", 1);
  w.AddHolder({At(server_, "/status/404", "/status/404")});
  ASSERT_TRUE(Settle(w));
  // Taken once the holder's own requests are over, so a later rise could only come from the tile.
  // The 404s leave the holder without a picture or link to offer it.
  const std::size_t before = server_.paths().size();
  Tile tile = w.AddTile(0);
  w.Frames(10);
  EXPECT_EQ(http_.InFlight(), 0u);
  EXPECT_EQ(server_.paths().size(), before);
  EXPECT_FALSE(tile.tile->object().active_self());
}

TEST_F(RemoteLoopbackTest, ATileStartingDuringTheHoldersFetchSendsItsOwn) {
  RemoteWorld w(http_);
  w.AddHolder({At(server_, "/image/3x3", "/gated")});
  Tile tile = w.AddTile(0);
  // The gate holds both link replies back, so the second request is sent while the first is still
  // unanswered.
  ASSERT_TRUE(w.FramesUntil([this] { return Count(server_.paths(), "/gated") == 2; }))
      << "the holder's link request and the tile's own";
  // The picture may reach the tile through its own request or, on a busy machine, through
  // the holder's if that one lands before the tile starts; the two link requests above are
  // what shows the tile asked on its own.
  ASSERT_TRUE(w.FramesUntil([&] { return tile.showing(); }));
  // Opened only after the checks above: a link that landed earlier could spare the tile its own
  // request, and the count would stay at 1.
  server_.gate().Open();
  ASSERT_TRUE(Settle(w));
  EXPECT_EQ(w.holder()->_links[0].Link, "late");
}

}  // namespace
}  // namespace toybox
