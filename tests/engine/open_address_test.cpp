// Which addresses the game hands to the browser or store, and what the trace says it opened.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "engine/system_services.h"
#include "engine/trace.h"

namespace tb {
namespace {

// Runs each address through IsOpenableAddress alone, with nothing opened. An at sign is refused
// only in the part before the path or query: the case with a query but no slash fails, while the
// one with the sign in its path passes.
TEST(OpenAddress, OnlyPlainWebAndStoreAddressesAreOpened) {
  struct Case {
    const char* name;
    // A hex escape takes in every hex digit after it, so the invalid UTF-8 literal below is split
    // before the b of box, which would otherwise join the \xff.
    std::string address;
    bool opened;
  } cases[] = {
      {"https", "https://toybox.example/games/squish-lab", true},
      {"http with a port and query", "http://toybox.example:8080/a?b=c#d", true},
      {"store", "market://details?id=com.toybox.app", true},
      {"scheme in capitals", "HTTPS://toybox.example/", true},
      {"UTF-8 in the path", "https://toybox.example/caf\xc3\xa9", true},
      {"an at sign after the host", "https://toybox.example/users/@me", true},
      {"user-info", "https://toybox.example@evil.example/", false},
      {"user and password", "https://user:pw@toybox.example/", false},
      {"user-info before a query", "https://a@b?c", false},
      {"no host", "https:///path", false},
      {"right-to-left override", "https://toybox.example/\xe2\x80\xaegnp.exe", false},
      {"right-to-left isolate", "https://toybox.example/\xe2\x81\xa7x", false},
      {"Arabic letter mark", "https://toybox.example/\xd8\x9c", false},
      {"left-to-right mark", "https://toybox.example/\xe2\x80\x8e", false},
      {"invalid UTF-8",
       "https://toy\xff"
       "box.example/",
       false},
      {"overlong slash", "https://toybox.example/\xc0\xaf", false},
      {"a surrogate", "https://toybox.example/\xed\xa0\x80", false},
      {"cut-off sequence", "https://toybox.example/\xe2\x80", false},
      {"file", "file:///etc/passwd", false},
      {"javascript", "javascript:alert(1)", false},
      {"a space", "https://toybox.example/a b", false},
      {"a newline", "https://toybox.example/\n", false},
      {"empty", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(IsOpenableAddress(c.address), c.opened);
  }
}

// Opens one good and one refused address through a HeadlessSystem and compares what it recorded
// with what the trace wrote.
TEST(OpenAddress, TheUrlLineHoldsExactlyTheBytesHandedOn) {
  std::ostringstream out;
  Trace trace;
  trace.SetOutput(&out);
  HeadlessSystem system;
  system.SetTrace(&trace);
  const std::string address = "https://toybox.example/caf\xc3\xa9?q=\xe6\x97\xa5";
  ASSERT_TRUE(system.OpenUrl(address));
  EXPECT_FALSE(system.OpenUrl("https://toybox.example/\xff"));
  // The refused address has left no record here, nor a second trace line below.
  ASSERT_EQ(system.opened, std::vector<std::string>{address});
  const std::string line = out.str();
  ASSERT_EQ(std::count(line.begin(), line.end(), '\n'), 1) << line;
  EXPECT_EQ(nlohmann::json::parse(line)["address"].get<std::string>(), address);
  EXPECT_NE(line.find(address), std::string::npos) << "written as is, not escaped: " << line;
}

}  // namespace
}  // namespace tb
