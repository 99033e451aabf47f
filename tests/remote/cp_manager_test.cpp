// The holder against the scriptable client: the order and pace of its fetches, what it
// keeps from each kind of reply, the two numbers, and the single live copy.
#include "remote/cp_manager.h"

#include <gtest/gtest.h>

#include <sstream>

#include "remote/remote_world.h"
#include "services/http/fake_http_client.h"

namespace toybox {
namespace {

using tb::FakeHttpClient;
using tb::HttpRequestKind;
using testing::Entry;
using testing::Picture;
using testing::RemoteWorld;

// Steps a holder frame by frame against a fake HTTP client that records requests and leaves them
// open until a test answers them. Request numbers given to Complete start at 1 in sending order,
// while requests() is indexed from 0, so request 3 is requests()[2]. A reply is completed first
// and its effect checked after at least one more frame. SentBy reduces the recorded requests to
// address and kind, so a whole sequence can be compared at once.
struct Sent {
  std::string url;
  HttpRequestKind kind;
  bool operator==(const Sent&) const = default;
};

std::vector<Sent> SentBy(const FakeHttpClient& http) {
  std::vector<Sent> out;
  for (const auto& r : http.requests()) out.push_back({r.url, r.kind});
  return out;
}

constexpr auto kImage = HttpRequestKind::kImage;
constexpr auto kText = HttpRequestKind::kText;

TEST(CpManager, FirstPictureGoesFirstThenTextThenTheStatusTexts) {
  FakeHttpClient http;
  RemoteWorld w(http);
  w.AddHolder({Entry("a"), Entry("b")}, /*status_texts=*/true);
  w.Frame();
  // All four requests leave in the first frame, before any reply. Entry b is missing from the list
  // because its turn has not come.
  EXPECT_EQ(SentBy(http), (std::vector<Sent>{{"http://promo.test/a.png", kImage},
                                             {"http://promo.test/a.txt", kText},
                                             {"http://promo.test/ads-status.txt", kText},
                                             {"http://promo.test/banner-status.txt", kText}}));
}

TEST(CpManager, EntriesAreFetchedOneAfterAnother) {
  FakeHttpClient http;
  RemoteWorld w(http);
  w.AddHolder({Entry("a"), Entry("b"), Entry("c")});
  // Thirty frames pass with no reply, so a walk driven by time instead of replies would show up as
  // extra requests.
  w.Frames(30);
  ASSERT_EQ(http.requests().size(), 2u) << "entry 1 waits for entry 0, however long it takes";
  // A failed entry 0 moves the walk on; entry 1's reply fills entry 1 only.
  http.Complete(1, FakeHttpClient::NetworkError());
  http.Complete(2, FakeHttpClient::TextReply("https://a.test/"));
  w.Frame();
  ASSERT_EQ(http.requests().size(), 4u);
  EXPECT_EQ(http.requests()[2].url, "http://promo.test/b.png");
  EXPECT_EQ(http.requests()[3].url, "http://promo.test/b.txt");
  // Only entry 1's picture is answered here. Request 4, its link, stays open, yet entry 2's
  // picture is requested after the next frame: the walk waits for the picture and not for the
  // link.
  http.Complete(3, FakeHttpClient::ImageReply(Picture(4, 2, 200)));
  w.Frame();
  const auto& links = w.holder()->_links;
  // The two halves of an entry are stored independently: entry 0 lost its picture to the network
  // error but still took its link.
  EXPECT_FALSE(links[0].CpTexture);
  EXPECT_EQ(links[0].Link, "https://a.test/");
  ASSERT_TRUE(links[1].CpTexture);
  EXPECT_EQ(links[1].CpTexture->size, glm::ivec2(4, 2));
  EXPECT_EQ(links[1].CpTexture->kind, tb::Texture::Kind::Pixels);
  EXPECT_EQ(http.requests()[4].url, "http://promo.test/c.png");
  EXPECT_TRUE(w.Logged("https://a.test/")) << "the link's body goes to the debug log";
}

TEST(CpManager, PicturesAndLinksComeOnlyFromSuccessfulReplies) {
  struct Case {
    const char* name;
    tb::HttpResult reply;
  };
  const Case cases[] = {
      {"network error", FakeHttpClient::NetworkError()},
      {"404 page", FakeHttpClient::TextReply("<html>Not Found</html>", 404)},
      {"500 page", FakeHttpClient::TextReply("<html>Oops</html>", 500)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeHttpClient http;
    RemoteWorld w(http);
    // A link set beforehand tells "left alone" apart from "cleared" or "overwritten", which an
    // empty one could not.
    Links preset = Entry("a");
    preset.Link = "market://details?id=preset";
    w.AddHolder({preset, Entry("b")});
    w.Frame();
    http.Complete(1, c.reply);
    http.Complete(2, c.reply);
    w.Frames(2);
    const auto& links = w.holder()->_links;
    EXPECT_FALSE(links[0].CpTexture);
    EXPECT_EQ(links[0].Link, "market://details?id=preset") << "an error page is no address";
    // Two requests for entry a and two for entry b.
    EXPECT_EQ(http.requests().size(), 4u) << "and the walk goes on with entry 1";
  }
}

TEST(CpManager, StatusTextsKeepWhateverReplyCame) {
  struct Case {
    const char* name;
    tb::HttpResult reply;
    std::string text;
    float number;  // AdsVersionID afterwards; it starts at 9
    bool error_line;
  };
  const Case cases[] = {
      {"a number", FakeHttpClient::TextReply("2.5\n"), "2.5\n", 2.5f, false},
      {"two points", FakeHttpClient::TextReply("1.2.3"), "1.2.3", 9.0f, true},
      {"error page", FakeHttpClient::TextReply("Not Found", 404), "Not Found", 9.0f, true},
      {"network error", FakeHttpClient::NetworkError(), "", 9.0f, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeHttpClient http;
    RemoteWorld w(http);
    cpManager& holder = w.AddHolder({}, /*status_texts=*/true);
    // Starting at 9 makes a failed read visible: the old number stays, where a reset would leave
    // 0.
    holder.AdsVersionID = 9.0f;
    w.Frame();
    // The table is empty, so requests 1 and 2 are the two status texts, and both get the same
    // reply below.
    ASSERT_EQ(http.requests().size(), 2u);
    http.Complete(1, c.reply);
    http.Complete(2, c.reply);
    w.Frames(2);
    // The text is kept exactly as received, trailing newline included, even when no number can be
    // read from it. A network error leaves it empty.
    EXPECT_EQ(holder.getAdsStatus, c.text);
    EXPECT_EQ(holder.getBannerStatus, c.text);
    EXPECT_FLOAT_EQ(holder.AdsVersionID, c.number);
    EXPECT_EQ(w.Logged("the ad status"), c.error_line);
  }
}

TEST(CpManager, AppVersionIsReadAsANumberOnlyWhenStatusTextsAreOn) {
  struct Case {
    std::string version;
    bool status_texts;
    float number;
    std::size_t requests;
  };
  const Case cases[] = {
      {"1.5", true, 1.5f, 2},
      {"0.1.0", true, 0.0f, 2},  // two points: not a number; the fetches run anyway
      {"1.5", false, 0.0f, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version + (c.status_texts ? " with status texts" : " without"));
    FakeHttpClient http;
    RemoteWorld w(http);
    // The version is set before the holder is added, so one frame is enough for the number to be
    // read.
    w.t.system.version = c.version;
    cpManager& holder = w.AddHolder({}, c.status_texts);
    w.Frame();
    EXPECT_FLOAT_EQ(holder.versionID, c.number);
    EXPECT_EQ(http.requests().size(), c.requests) << "an empty table fetches no entry";
    // versionID is 0 both for "0.1.0" and with status texts off; the log line tells the failed
    // read from the one never tried.
    EXPECT_EQ(w.Logged("the app version \"0.1.0\" is not a decimal number"), c.version == "0.1.0");
  }
}

TEST(CpManager, ASecondHolderRemovesItselfAndTheFirstTableStays) {
  FakeHttpClient http;
  RemoteWorld w(http);
  cpManager& first = w.AddHolder({Entry("a")});
  // The first holder gets its frame, and sends its two requests, before the second one exists.
  w.Frame();
  cpManager& second = w.AddHolder({Entry("x"), Entry("y")});
  // The reference is taken while the copy is alive and turns false once its object is destroyed.
  // After the next frame `second` itself must not be used.
  tb::ObjectRef second_object(&second.object());
  w.Frame();
  EXPECT_FALSE(second_object) << "the copy's object is destroyed";
  EXPECT_EQ(w.holder(), &first);
  // Both requests belong to entry a; had the copy started its own walk, x would have added two
  // more.
  EXPECT_EQ(http.requests().size(), 2u) << "the copy fetched nothing";
  EXPECT_TRUE(first.object().keep_across_scenes());
}

TEST(CpManager, RepliesThatAreNotUtf8ReachTheTraceWithoutEndingTheRun) {
  FakeHttpClient http;
  RemoteWorld w(http);
  std::ostringstream out;
  w.t.world.trace().SetOutput(&out);
  // Log lines are forwarded to the trace, so the link's body, which the holder logs, ends up in
  // the JSON output checked below.
  w.t.world.log().AddSink([&w](tb::LogLevel, std::string_view text) {
    w.t.world.trace().Emit("log", {{"text", text}});
  });
  w.AddHolder({Entry("a")});
  w.Frame();
  // Neither \xff nor \xfe can occur in UTF-8, so each is replaced on its own, giving two
  // replacement characters in the expected text.
  http.Complete(2, FakeHttpClient::TextReply("https://a.test/\xff\xfe\nforged line"));
  // The expected text holds two backslashes before the n: the newline had already become a
  // backslash and an n in the log text, and JSON then doubled the backslash. A raw newline would
  // have been written with a single one.
  w.Frames(2);
  // Bad bytes become U+FFFD; the newline stays inside the one line, written as \n.
  EXPECT_NE(out.str().find("https://a.test/\xef\xbf\xbd\xef\xbf\xbd\\\\nforged line"),
            std::string::npos)
      << out.str();
}

}  // namespace
}  // namespace toybox
