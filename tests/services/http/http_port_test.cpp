// The world's port to the HTTP client: relative addresses of the content resolve against
// the base address, absolute ones stay as they are.
#include "services/http/http_port.h"

#include <gtest/gtest.h>

#include "services/http/fake_http_client.h"

namespace tb {
namespace {

// A base without a final slash gets one. A leading slash in the address replaces the base's whole
// path, so "/promo/a.png" drops "/cdn/" but keeps host and port. An address with a scheme passes
// unchanged in either letter case, and so does one that has no base; an empty address stays empty
// instead of turning into the base.
TEST(HttpPort, ResolvesRelativeAddressesAgainstTheBase) {
  struct Case {
    const char* base;
    const char* address;
    const char* resolved;
  } cases[] = {
      {"http://127.0.0.1:8765/", "promo/a.png", "http://127.0.0.1:8765/promo/a.png"},
      {"http://127.0.0.1:8765", "promo/a.png", "http://127.0.0.1:8765/promo/a.png"},
      {"http://h.test/cdn/", "promo/a.png", "http://h.test/cdn/promo/a.png"},
      {"http://h.test/cdn/", "/promo/a.png", "http://h.test/promo/a.png"},
      {"http://h.test:81", "/a.png", "http://h.test:81/a.png"},
      {"http://h.test/", "https://other.test/a.png", "https://other.test/a.png"},
      {"http://h.test/", "HTTP://other.test/", "HTTP://other.test/"},
      {"http://h.test/", "file:///etc/passwd", "file:///etc/passwd"},  // refused by the client
      {"http://h.test/", "", ""},
      {"", "promo/a.png", "promo/a.png"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.base) + " + " + c.address);
    EXPECT_EQ(ResolveAddress(c.base, c.address), c.resolved);
  }
}

TEST(HttpPort, SendsResolvedAddressesToTheWorldsClient) {
  World world;
  // A world has no port until one is installed, so callers have to expect null.
  EXPECT_EQ(HttpPort::Of(world), nullptr);
  FakeHttpClient http;
  HttpPort::Install(world, http, "http://h.test/");
  ASSERT_NE(HttpPort::Of(world), nullptr);
  // No callback is needed: the fake records the address when the request is sent, and this test
  // never polls.
  HttpPort::Of(world)->GetImage("a.png", nullptr);
  HttpPort::Of(world)->GetText("https://x.test/b.txt", nullptr);
  FakeHttpClient other;
  // Installing again replaces both the client and the base address, so the first client must stay
  // at two requests.
  HttpPort::Install(world, other, "http://o.test/");
  HttpPort::Of(world)->GetText("c.txt", nullptr);
  ASSERT_EQ(http.requests().size(), 2u);
  EXPECT_EQ(http.requests()[0].url, "http://h.test/a.png");
  EXPECT_EQ(http.requests()[0].kind, HttpRequestKind::kImage);
  EXPECT_EQ(http.requests()[1].url, "https://x.test/b.txt");
  ASSERT_EQ(other.requests().size(), 1u);
  EXPECT_EQ(other.requests()[0].url, "http://o.test/c.txt");
}

}  // namespace
}  // namespace tb
