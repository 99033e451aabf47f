#include "runtime/page_remote.h"

#include <gtest/gtest.h>

#include <string>

namespace toybox::runtime {
namespace {

const std::string kPage = "https://games.example:8443/toybox/";

TEST(PageRemote, TakesOnlyThePagesOwnOriginOrOneTheBuildLists) {
  struct Case {
    const char* asked;
    const char* used;  // null: refused, the page's folder kept
  } cases[] = {
      {"", kPage.c_str()},
      {"https://games.example:8443/promo/", "https://games.example:8443/promo/"},
      {"HTTPS://Games.Example:8443/promo/", "HTTPS://Games.Example:8443/promo/"},
      {"/promo/", "https://games.example:8443/promo/"},
      {"promo/", "https://games.example:8443/toybox/promo/"},
      {"https://cdn.example/tiles/", "https://cdn.example/tiles/"},  // listed by the build
      {"https://cdn.example:443/tiles/", "https://cdn.example:443/tiles/"},
      {"http://any-host/", nullptr},
      {"https://games.example/promo/", nullptr},  // another port is another origin
      {"http://games.example:8443/promo/", nullptr},
      {"//any-host/promo/", nullptr},
      {"/\\any-host/", nullptr},
      {"https://games.example:8443@any-host/", nullptr},
      {"javascript:alert(1)", nullptr},
      {"data:text/html,hi", nullptr},
      {"https://games.example:8443/promo/\n", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.asked);
    std::string refused;
    const std::string used = PageRemote(c.asked, kPage, {"https://cdn.example"}, &refused);
    if (c.used) {
      EXPECT_EQ(used, c.used);
      EXPECT_TRUE(refused.empty()) << refused;
    } else {
      EXPECT_EQ(used, kPage);
      EXPECT_EQ(refused.rfind(std::string("remote=") + c.asked + " ignored: ", 0), 0u) << refused;
    }
  }
}

}  // namespace
}  // namespace toybox::runtime
