// The tiles against the scriptable client: the removed, waiting and showing states, what a
// tile fetches itself and stores into the shared entry, and what a tap opens.
#include "remote/load_cp.h"

#include <gtest/gtest.h>

#include "app/trace_lines.h"
#include "remote/remote_world.h"
#include "services/http/fake_http_client.h"

namespace toybox {
namespace {

using tb::FakeHttpClient;
using testing::Entry;
using testing::Picture;
using testing::RemoteWorld;
using testing::Tile;

// A world whose holder has finished its own fetches of entry "a" with `picture` and `link`.
void SettleHolder(FakeHttpClient& http, RemoteWorld& w, tb::HttpResult picture,
                  tb::HttpResult link) {
  // This frame sends the holder's picture as request 1 and its link as request 2. The numbers hold
  // only on a fresh client, so tiles are added after this call; their own requests then start at
  // 3.
  w.Frame();
  http.Complete(1, std::move(picture));
  http.Complete(2, std::move(link));
  w.Frames(2);
}

TEST(LoadCp, RemovedAdsHideTheTileAndSendNothing) {
  FakeHttpClient http;
  RemoteWorld w(http);
  // The preference is in place before the tile is added, so the tile finds it on its first frame.
  w.t.prefs.SetInt("removeads", 1);
  Links done = Entry("a");  // an empty entry would make the tile fetch, were it shown
  w.AddHolder({done});
  // Both fetches fail, which leaves the entry empty: the state in which a tile would otherwise
  // send requests of its own.
  SettleHolder(http, w, FakeHttpClient::NetworkError(), FakeHttpClient::NetworkError());
  Tile tile = w.AddTile(0);
  w.Frames(3);
  EXPECT_FALSE(tile.tile->object().active_self());
  EXPECT_EQ(http.requests().size(), 2u) << "only the holder's own two requests";
}

TEST(LoadCp, ACompleteEntryShowsAtOnceWithoutRequests) {
  FakeHttpClient http;
  RemoteWorld w(http);
  w.AddHolder({Entry("a")});
  SettleHolder(http, w, FakeHttpClient::ImageReply(Picture(8, 8, 90)),
               FakeHttpClient::TextReply("https://a.test/"));
  Tile tile = w.AddTile(0);
  // Adding the tile shows nothing yet; it takes its first frame to read the entry.
  EXPECT_FALSE(tile.showing());
  w.Frame();
  EXPECT_TRUE(tile.showing());
  // The raw image refers to its texture by name, so equal names mean the tile shows the entry's
  // own picture and not a second download.
  EXPECT_EQ(tile.raw->texture, w.holder()->_links[0].CpTexture.name());
  EXPECT_EQ(tile.tile->start_link(), "https://a.test/");
  EXPECT_EQ(http.requests().size(), 2u);
}

TEST(LoadCp, TilesOfAnEmptyEntryEachFetchAndShowTheirOwnReply) {
  FakeHttpClient http;
  RemoteWorld w(http);
  w.AddHolder({Entry("a")});
  SettleHolder(http, w, FakeHttpClient::NetworkError(), FakeHttpClient::NetworkError());
  Tile one = w.AddTile(0, "One");
  Tile two = w.AddTile(0, "Two");
  // Both tiles start in the same frame, before either has a reply, so each finds the entry empty.
  // One sends requests 3 and 4, Two sends 5 and 6, picture before link.
  w.Frame();
  EXPECT_FALSE(one.showing());
  EXPECT_FALSE(two.showing());
  ASSERT_EQ(http.requests().size(), 6u) << "a picture and a link request for each tile";
  for (tb::RequestId id : {3u, 5u})
    EXPECT_EQ(http.requests()[id - 1].url, "http://promo.test/a.png");
  for (tb::RequestId id : {4u, 6u})
    EXPECT_EQ(http.requests()[id - 1].url, "http://promo.test/a.txt");
  // The order of completion matters: Two's picture and link are each completed after One's, so
  // they are what the entry holds at the end.
  http.Complete(3, FakeHttpClient::ImageReply(Picture(2, 2, 10)));
  http.Complete(5, FakeHttpClient::ImageReply(Picture(3, 3, 20)));
  http.Complete(4, FakeHttpClient::TextReply("https://one.test/"));
  http.Complete(6, FakeHttpClient::TextReply("https://two.test/"));
  w.Frame();
  ASSERT_TRUE(one.showing());
  ASSERT_TRUE(two.showing());
  auto& assets = tb::Assets::Of(w.t.world);
  // The sizes identify the replies: 2 by 2 answered One's request and 3 by 3 answered Two's, so
  // sharing an entry does not mix up the pictures on screen.
  EXPECT_EQ(assets.GetTexture(one.raw->texture)->size, glm::ivec2(2, 2));
  EXPECT_EQ(assets.GetTexture(two.raw->texture)->size, glm::ivec2(3, 3));
  const Links& entry = w.holder()->_links[0];
  EXPECT_EQ(entry.CpTexture.name(), two.raw->texture) << "the entry keeps the last stored";
  EXPECT_EQ(entry.Link, "https://two.test/");
  // start_link was read when the entry had no link, and it stays empty even though the entry has
  // one by now.
  EXPECT_EQ(one.tile->start_link(), std::nullopt) << "the tile's own link is not updated";
}

TEST(LoadCp, ATileStartingDuringTheHoldersFetchSendsItsOwn) {
  FakeHttpClient http;
  RemoteWorld w(http);
  w.AddHolder({Entry("a")});
  Tile tile = w.AddTile(0);
  // Holder and tile both start in this frame. Requests 1 and 2 are the holder's, 3 and 4 the
  // tile's.
  w.Frame();
  ASSERT_EQ(http.requests().size(), 4u) << "holder's picture and link, then the tile's";
  // The tile's reply comes first and shows; the holder's, later, is what the entry keeps.
  http.Complete(3, FakeHttpClient::ImageReply(Picture(2, 2, 10)));
  w.Frame();
  EXPECT_TRUE(tile.showing());
  // The name is copied before the holder's picture arrives, to be compared with what the tile
  // shows afterwards.
  const std::string shown = tile.raw->texture;
  http.Complete(1, FakeHttpClient::ImageReply(Picture(5, 5, 50)));
  w.Frame();
  const Links& entry = w.holder()->_links[0];
  EXPECT_NE(entry.CpTexture.name(), shown);
  EXPECT_EQ(entry.CpTexture->size, glm::ivec2(5, 5));
  EXPECT_EQ(tile.raw->texture, shown) << "a later download never swaps a shown picture";
}

TEST(LoadCp, AFailedOrErrorPictureLeavesTheTileWaiting) {
  const tb::HttpResult replies[] = {
      FakeHttpClient::NetworkError(),
      FakeHttpClient::TextReply("<html>404</html>", 404),
  };
  for (const tb::HttpResult& reply : replies) {
    SCOPED_TRACE(reply.outcome);
    // Each reply gets a new client and world, so numbering starts at 1 again and the tile's
    // requests are 3 and 4.
    FakeHttpClient http;
    RemoteWorld w(http);
    w.AddHolder({Entry("a")});
    SettleHolder(http, w, FakeHttpClient::NetworkError(), FakeHttpClient::NetworkError());
    Tile tile = w.AddTile(0);
    w.Frame();
    http.Complete(3, reply);
    http.Complete(4, reply);
    // Thirty frames give a retry time to appear as a fifth request.
    w.Frames(30);
    EXPECT_FALSE(tile.showing());
    EXPECT_FALSE(tile.raw->enabled());
    EXPECT_FALSE(w.holder()->_links[0].Link) << "an error page never becomes the address";
    EXPECT_EQ(http.requests().size(), 4u) << "nothing is retried";
  }
}

TEST(LoadCp, WithoutAnEntryTheTileStaysHidden) {
  struct Case {
    const char* name;
    bool holder;
    int id;
  };
  // With two entries the valid ids are 0 and 1, so -1 and 2 lie just outside either end.
  const Case cases[] = {{"no holder", false, 0}, {"CpID -1", true, -1}, {"CpID 2 of 2", true, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeHttpClient http;
    RemoteWorld w(http);
    if (c.holder) {
      w.AddHolder({Entry("a"), Entry("b")});
      // The holder sends its first requests now, so that they are part of `before` and any later
      // increase would come from the tile.
      w.Frame();
    }
    const std::size_t before = http.requests().size();
    Tile tile = w.AddTile(c.id);
    w.Frames(2);
    EXPECT_FALSE(tile.raw->enabled());
    EXPECT_FALSE(tile.showing());
    EXPECT_EQ(http.requests().size(), before);
    // A tap on a tile without an entry must open nothing, and must also cope with there being no
    // holder at all.
    tile.tile->OpenLink();
    EXPECT_TRUE(w.t.system.opened.empty());
  }
}

TEST(LoadCp, OpenLinkReadsTheSharedEntryAtTapTime) {
  FakeHttpClient http;
  RemoteWorld w(http);
  w.AddHolder({Entry("a")});
  Tile tile = w.AddTile(0);
  w.Frame();
  tile.tile->OpenLink();
  EXPECT_TRUE(w.t.system.opened.empty()) << "no link yet: nothing opens";
  EXPECT_TRUE(w.Logged("link is "));
  // Request 2 is the holder's link, not the tile's own (4). The tile can open it only by reading
  // the shared entry again at the second tap.
  http.Complete(2, FakeHttpClient::TextReply("https://late.test/app"));
  w.Frame();
  tile.tile->OpenLink();
  EXPECT_EQ(w.t.system.opened, std::vector<std::string>{"https://late.test/app"});
  EXPECT_TRUE(w.Logged("link is https://late.test/app"));
  auto urls = testing::LinesOf(w.t.world, "url");
  // Two taps leave one line: the tap without a link wrote no "url" line.
  ASSERT_EQ(urls.size(), 1u);
  EXPECT_EQ(urls[0]["address"], "https://late.test/app");
}

TEST(LoadCp, OpenLinkOpensOnlyWebAndStoreAddresses) {
  struct Case {
    std::string link;
    std::string opened;  // empty: nothing
  };
  const Case cases[] = {
      {"https://a.test/x", "https://a.test/x"},
      {"http://a.test/x", "http://a.test/x"},
      {"market://details?id=com.example", "market://details?id=com.example"},
      {"  https://a.test/x\r\n", "https://a.test/x"},  // a text file's last newline
      {"javascript:alert(1)", ""},
      {"file:///etc/passwd", ""},
      {"intent://scan#Intent;end", ""},
      {"https://a.test/x; rm -rf ~", ""},
      {"xdg-open https://a.test", ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.link);
    FakeHttpClient http;
    RemoteWorld w(http);
    Links entry = Entry("a");
    // The link is preset and the requests stay unanswered, so no reply can replace it before the
    // tap.
    entry.Link = c.link;
    w.AddHolder({entry});
    Tile tile = w.AddTile(0);
    w.Frame();
    // OpenLink is called directly, with no picture arrived, so the outcome depends on the address
    // alone.
    tile.tile->OpenLink();
    EXPECT_EQ(w.t.system.opened,
              c.opened.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.opened});
  }
}

}  // namespace
}  // namespace toybox
