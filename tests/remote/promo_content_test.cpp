// The menus' tiles as the content holds them: each points at an entry of its scene's
// holder, and every address of the holder names a file the demo promo site serves.
#include <gtest/gtest.h>

#include <filesystem>

#include "remote/remote_world.h"
#include "services/http/fake_http_client.h"

namespace toybox {
namespace {

TEST(PromoContent, MenuTilesShowEntriesOfTheirHolderServedFromThePromoFolder) {
  const std::filesystem::path promo = std::filesystem::path(TOYBOX_SOURCE_DIR) / "content";
  for (const char* scene : {"MainMenu", "ModeSelection"}) {
    SCOPED_TRACE(scene);
    tb::FakeHttpClient http;
    testing::RemoteWorld w(http, "http://promo.test/");
    w.t.LoadContent(scene);
    w.Frame();
    cpManager* holder = w.holder();
    ASSERT_NE(holder, nullptr);
    EXPECT_TRUE(holder->isAdBackendCall);
    std::vector<std::string> addresses = {holder->AdsStatusLink, holder->bannerAdLink};
    for (const Links& entry : holder->_links) {
      addresses.push_back(entry.ImageUrl);
      addresses.push_back(entry.TextUrl);
      EXPECT_FALSE(entry.Link) << "links come from the web";
    }
    for (const std::string& address : addresses) {
      EXPECT_TRUE(std::filesystem::is_regular_file(promo / address)) << address;
    }
    const auto tiles = w.t.world.FindObjectsOfType<LoadCp>();
    EXPECT_GE(tiles.size(), 2u);
    for (LoadCp* tile : tiles) {
      SCOPED_TRACE(tile->object().name());
      EXPECT_GE(tile->CpID, 0);
      EXPECT_LT(static_cast<std::size_t>(tile->CpID), holder->_links.size());
      ASSERT_TRUE(tile->YourRawImage);
      EXPECT_FALSE(tile->YourRawImage->enabled()) << "hidden until its picture is there";
      ASSERT_GE(tile->YourRawImage->object().child_count(), 1u);
      EXPECT_FALSE(tile->YourRawImage->object().child(0)->active_self());
    }
    // The holder's first requests and each tile's own, at the base address.
    for (const auto& request : http.requests()) {
      EXPECT_TRUE(request.url.starts_with("http://promo.test/promo/")) << request.url;
    }
    EXPECT_EQ(http.requests().size(), 4 + 2 * tiles.size());
  }
}

}  // namespace
}  // namespace toybox
