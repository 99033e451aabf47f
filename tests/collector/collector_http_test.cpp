// The collector's HTTP side with hostile and malformed batches: each bad batch is refused
// whole with its status and why, and the stream around it goes on unaffected.
#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <nlohmann/json.hpp>
#include <string>

#include "collector_fixture.h"
#include "services/analytics/gzip.h"
#include "services/analytics/upload_record.h"
#include "services/prefs/scratch_dir.h"

namespace toybox::collector::test {
namespace {

using json = nlohmann::json;

// A record that breaks no rule by itself, so a test can change one thing and know why it was
// refused. Its time is five seconds back, which keeps it earlier than the "sent" time BatchJson
// stamps later.
json RecordJson(int seq, const std::string& name = "AdmobInitializing") {
  return {{"seq", seq},   {"session", "s1"},  {"time", WallNow() - 5}, {"kind", "event"},
          {"name", name}, {"version", "1.0"}, {"audience", "general"}};
}

// The default install id is 32 hex digits. Because install and session are the same in every
// default batch, records from separate posts meet in one sequence, and `seq` alone decides which
// of them are duplicates.
json BatchJson(json records, const std::string& install = std::string(32, 'a')) {
  return {{"install", install},
          {"platform", "desktop"},
          {"sent", WallNow()},
          {"dropped", 0},
          {"records", std::move(records)}};
}

// A collector and a client for one test. Googletest builds a new fixture for each test, so the
// store begins empty and exact counts can be expected. Start must run before Post or Events, since
// both pointers are null until then.
class CollectorHttp : public ::testing::Test {
 protected:
  void Start(ServerConfig config = {}) {
    std::string error;
    // The collector comes first because the system picks its port as it binds, and the client
    // needs that number.
    collector_ = std::make_unique<InProcessCollector>(
        OpenSqliteStore(dir_.File("c.sqlite"), &error), std::move(config));
    client_ = std::make_unique<httplib::Client>("127.0.0.1", collector_->port());
  }
  // The one flag sets both the header and the compression, so the two cannot disagree. The result
  // is false when no answer came, so test it before reading a status.
  httplib::Result Post(const std::string& body, httplib::Headers headers = {}, bool gzip = true) {
    if (gzip) headers.emplace("Content-Encoding", "gzip");
    return client_->Post("/v1/events", headers, gzip ? tb::analytics::Gzip(body) : body,
                         "application/json");
  }
  std::int64_t Events() {
    auto r = client_->Get("/v1/health");
    // A failed health request gives -1, which no expected count can match.
    return r && r->status == 200 ? json::parse(r->body)["events"].get<std::int64_t>() : -1;
  }

  // Declared first, so destroyed last: the client and then the collector, with its open database,
  // go before the folder object does.
  tb::testutil::ScratchDir dir_;
  std::unique_ptr<InProcessCollector> collector_;
  std::unique_ptr<httplib::Client> client_;
};

TEST_F(CollectorHttp, BadBatchesAreRefusedWholeAndTheStreamGoesOn) {
  Start();
  json deep = json::array();
  // Each turn wraps the value in one more array: 50 turns around the empty one make 51 levels.
  for (int i = 0; i < 50; ++i) deep = json::array({deep});
  json too_many = json::array();
  // The records are sound and their numbers differ, so only their count is out of order.
  for (int i = 1; i <= 1001; ++i) too_many.push_back(RecordJson(i));
  json future = RecordJson(3);
  future["time"] = WallNow() + 3600;
  json ancient = RecordJson(3);
  // 400 days, or 34,560,000 seconds, before now.
  ancient["time"] = WallNow() - 400.0 * 86400;
  json skewed = BatchJson({RecordJson(3)});
  // Only the batch's clock is wrong, three days ahead; its record keeps a normal time.
  skewed["sent"] = WallNow() + 3 * 86400;
  json extra = RecordJson(3);
  extra["device"] = "phone-serial-123";
  json line_break = RecordJson(3);
  line_break["audie\nnce\r\x01"] = "mixed";  // a reason that named it would end its line
  json bad_kind = RecordJson(3);
  bad_kind["kind"] = "purchase";
  json bad_session = RecordJson(3);
  bad_session["session"] = "'; DROP TABLE records; --";
  // A number repeated inside one batch is an error, unlike one repeated from an earlier batch,
  // which is counted as a duplicate and accepted.
  json dup = BatchJson({RecordJson(3), RecordJson(3)});
  struct Case {
    const char* what;
    std::string body;
    // 400 is for a body that cannot be read as a batch, 422 for a readable one that breaks a rule,
    // 413 for one that is too large.
    int status;
  } cases[] = {
      {"not JSON", "{\"install\": ", 400},
      {"not an object", "[1, 2]", 400},
      {"nested too deep", BatchJson(deep).dump(), 400},
      {"a short install id", BatchJson({RecordJson(3)}, "abc").dump(), 422},
      {"an install id that is not hex", BatchJson({RecordJson(3)}, std::string(32, 'Z')).dump(),
       422},
      {"no records", BatchJson(json::array()).dump(), 422},
      {"an unknown event name", BatchJson({RecordJson(2), RecordJson(3, "Admob_Typo")}).dump(),
       422},
      {"a name the game sends with its end changed",
       BatchJson({RecordJson(3, "LevelStarted_popit_Level_x")}).dump(), 422},
      {"a record sent before it happened", BatchJson({future}).dump(), 422},
      {"a record older than kept", BatchJson({ancient}).dump(), 422},
      {"a device clock days off", skewed.dump(), 422},
      {"a field nobody sends", BatchJson({extra}).dump(), 422},
      {"a field whose name breaks the line", BatchJson({line_break}).dump(), 422},
      {"an unknown kind", BatchJson({bad_kind}).dump(), 422},
      {"a session that is not a word", BatchJson({bad_session}).dump(), 422},
      {"a sequence number twice", dup.dump(), 422},
      {"too many records", BatchJson(too_many).dump(), 413},
  };
  // One good record sets the count to 1. The bad batches carry other numbers too, so a record kept
  // from any of them would raise it.
  ASSERT_EQ(Post(BatchJson({RecordJson(1)}).dump())->status, 200);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto r = Post(c.body);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, c.status) << r->body;
    const std::string error = json::parse(r->body)["error"].get<std::string>();
    EXPECT_FALSE(error.empty());
    // Where char is signed, bytes from 0x80 up are negative and fail here as well, so the reason
    // must be plain ASCII there.
    EXPECT_TRUE(std::all_of(error.begin(), error.end(), [](char c) { return c >= 0x20; }))
        << "a refusal is one line: " << error;
    EXPECT_EQ(Events(), 1) << "nothing of a refused batch is kept";
  }
  // Known names of every shape pass, and the stream goes on.
  auto r =
      Post(BatchJson({RecordJson(2, "Admob_iAd_NoInventery_H_Ecpm"),
                      RecordJson(3, "Interstitial ad failed to load an ad with error : No fill"),
                      RecordJson(4, "Interstitial ad paid 1200 USD."),
                      RecordJson(5, "LevelComplete_pop it_Level_12")})
               .dump());
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200) << r->body;
  // One record from before plus these four. Numbers 2 and 3 were also in refused batches; had a
  // refusal used them up, they would count as duplicates and the total would be 3.
  EXPECT_EQ(Events(), 5);
}

TEST_F(CollectorHttp, ABatchPostedAgainCountsOnce) {
  Start();
  const std::string body = BatchJson({RecordJson(1), RecordJson(2), RecordJson(3)}).dump();
  auto first = Post(body);
  ASSERT_TRUE(first);
  EXPECT_EQ(json::parse(first->body), json({{"accepted", 3}, {"duplicates", 0}}));
  // Records 2 and 3 are built anew with later times and sent uncompressed, yet still count as
  // duplicates: neither the time nor the encoding makes a record new.
  auto again = Post(BatchJson({RecordJson(2), RecordJson(3), RecordJson(4)}).dump(), {},
                    false);  // plain too
  ASSERT_TRUE(again);
  EXPECT_EQ(json::parse(again->body), json({{"accepted", 1}, {"duplicates", 2}}));
  EXPECT_EQ(Events(), 4);
}

TEST_F(CollectorHttp, ABodyThatInflatesPastTheLimitIsRefused) {
  Start();
  // 64 MB of blanks compress to about 64 KB: the collector stops reading at its limit.
  const std::string padded = BatchJson({RecordJson(1)}).dump() + std::string(64 << 20, ' ');
  // Blanks after a JSON value are legal, so only the size can be at fault. The check has to be on
  // inflated bytes, as the body is small on the wire.
  auto r = Post(padded);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 413);
  // The whole record stands before the blanks, yet it is not stored.
  EXPECT_EQ(Events(), 0);
}

TEST_F(CollectorHttp, AppKeysAndBrowserOrigins) {
  ServerConfig config;
  config.app_keys = {"publisher-one-key", "publisher-two-key"};
  config.origins = {"https://games.example"};
  Start(config);
  const std::string body = BatchJson({RecordJson(1)}).dump();
  EXPECT_EQ(Post(body)->status, 401);
  // Only the last letter differs from a real key, so a match on the beginning is not enough.
  EXPECT_EQ(Post(body, {{"X-App-Key", "publisher-one-kez"}})->status, 401);
  // The second key in the list works too, not just the first.
  EXPECT_EQ(Post(body, {{"X-App-Key", "publisher-two-key"}})->status, 200);
  EXPECT_EQ(Events(), 1);

  // The preflight of an allowed page, and of another.
  httplib::Request preflight;
  preflight.method = "OPTIONS";
  preflight.path = "/v1/events";
  // A browser's preflight names the headers it wants to send but not their values, so it carries
  // no app key and must be answered without one.
  preflight.headers = {{"Origin", "https://games.example"},
                       {"Access-Control-Request-Method", "POST"},
                       {"Access-Control-Request-Headers", "content-type, x-app-key"}};
  auto ok = client_->send(preflight);
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->status, 204);
  EXPECT_EQ(ok->get_header_value("Access-Control-Allow-Origin"), "https://games.example");
  // This search minds case: the request asked for "x-app-key", but the answer must spell it
  // "X-App-Key".
  EXPECT_NE(ok->get_header_value("Access-Control-Allow-Headers").find("X-App-Key"),
            std::string::npos);
  preflight.headers = {{"Origin", "https://elsewhere.example"},
                       {"Access-Control-Request-Method", "POST"}};
  auto other = client_->send(preflight);
  ASSERT_TRUE(other);
  EXPECT_EQ(other->status, 403);
  EXPECT_FALSE(other->has_header("Access-Control-Allow-Origin"));
  // The post itself tells the allowed page it may read the answer.
  auto posted = Post(BatchJson({RecordJson(2)}).dump(),
                     {{"X-App-Key", "publisher-one-key"}, {"Origin", "https://games.example"}});
  ASSERT_TRUE(posted);
  EXPECT_EQ(posted->status, 200);
  EXPECT_EQ(posted->get_header_value("Access-Control-Allow-Origin"), "https://games.example");
}

}  // namespace
}  // namespace toybox::collector::test
