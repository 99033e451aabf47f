// The menus' tiles as the content holds them: each points at an entry of its scene's
// holder, and every address of the holder names a file the demo promo site serves.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/ui.h"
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

// Cross-promotion is told apart from the game's own toys: every tile shows an "Ad" badge with
// its picture, and sits in a row of its own, level with none of the scene's other buttons.
TEST(PromoContent, TilesAreBadgedAndInARowOfTheirOwn) {
  for (const char* scene : {"MainMenu", "ModeSelection"}) {
    SCOPED_TRACE(scene);
    tb::FakeHttpClient http;
    testing::RemoteWorld w(http, "http://promo.test/");
    w.t.LoadContent(scene);
    w.Frame();
    const auto tiles = w.t.world.FindObjectsOfType<LoadCp>();
    ASSERT_GE(tiles.size(), 2u);
    auto rows_of = [](const tb::GameObject& o) {
      const auto r = o.GetComponent<tb::RectTransform>()->ScreenRect();
      return std::pair<float, float>{(*r)[1], (*r)[1] + (*r)[3]};
    };
    for (LoadCp* tile : tiles) {
      SCOPED_TRACE(tile->object().name());
      // What shows with the picture (the first child) says "Ad".
      tb::GameObject* shown = tile->object().child(0);
      bool badged = false;
      std::vector<tb::GameObject*> todo = {shown};
      while (!todo.empty()) {
        tb::GameObject* o = todo.back();
        todo.pop_back();
        if (auto* text = o->GetComponent<tb::Text>()) badged |= text->text == "Ad";
        for (std::size_t i = 0; i < o->child_count(); ++i) todo.push_back(o->child(i));
      }
      EXPECT_TRUE(badged);
      const auto [top, bottom] = rows_of(tile->object());
      for (tb::Button* button : w.t.world.FindObjectsOfType<tb::Button>()) {
        if (button->object().GetComponent<LoadCp>()) continue;
        const auto [b_top, b_bottom] = rows_of(button->object());
        EXPECT_TRUE(bottom <= b_top || top >= b_bottom) << "level with " << button->object().name();
      }
    }
  }
}

}  // namespace
}  // namespace toybox
