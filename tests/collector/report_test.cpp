// The report from both stores: the same seeded players stored in SQLite and in a real
// ClickHouse (Debian's clickhouse-server, started by the test; skipped with the reason when
// it cannot be had) give the same figures, batches posted twice included; and the page drawn
// from them holds every plot.
#include "collector/report.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <fstream>
#include <nlohmann/json.hpp>

#include "collector_fixture.h"
#include "services/analytics/gzip.h"
#include "services/prefs/scratch_dir.h"
#include "support/clickhouse_server.h"
#include "support/player_simulation.h"

namespace toybox::collector::test {
namespace {

// Each player's records in batches of up to 100; every third batch is stored twice, as a
// retried post would be.
void Fill(EventStore& store, const std::vector<tb::test::SimulatedPlayer>& players) {
  std::string error;
  // The count runs on over all players and does not start again with each one, so the doubled
  // batches fall at different places in different players' records.
  int n = 0;
  for (const auto& p : players) {
    for (std::size_t at = 0; at < p.records.size(); at += 100) {
      // The fourth field is 1 for a player whose install id has '1' as its tenth character and 0
      // for the others, so the stores are given both values. The id must be at least ten
      // characters long.
      Batch b{p.install, "desktop", WallNow(), static_cast<std::int64_t>(p.install[9] == '1'), {}};
      // The end is cut to the record count: 250 records go as 0 to 100, 100 to 200 and 200 to 250.
      const auto end =
          p.records.begin() + static_cast<std::ptrdiff_t>(std::min(p.records.size(), at + 100));
      b.records.assign(p.records.begin() + static_cast<std::ptrdiff_t>(at), end);
      // The increment sits in the loop's initialiser, so it runs once a batch and not once an
      // insert: batches 3, 6 and 9 go in twice, the others once.
      for (int times = (++n % 3 == 0) ? 2 : 1; times > 0; --times) {
        ASSERT_TRUE(store.Insert(b, WallNow(), &error)) << error;
      }
    }
  }
}

TEST(Report, BothStoresGiveTheSameFiguresAndClickHouseCountsARetriedBatchOnce) {
  tb::testutil::ScratchDir dir;
  tb::test::ClickHouseServer clickhouse;
  if (!clickhouse.available()) GTEST_SKIP() << clickhouse.why();
  // The players are simulated once and handed to both stores, so a difference in the figures comes
  // from the stores and not from the input.
  const auto players = tb::test::SimulatePlayers(29, 60, 14, WallNow());
  std::string error;
  auto sqlite = OpenSqliteStore(dir.File("c.sqlite"), &error);
  ASSERT_TRUE(sqlite) << error;
  auto ch = OpenClickHouseStore(clickhouse.url(), &error);
  ASSERT_TRUE(ch) << error;
  Fill(*sqlite, players);
  Fill(*ch, players);

  auto a = MakeReport(*sqlite, &error);
  ASSERT_TRUE(a) << error;
  auto b = MakeReport(*ch, &error);
  ASSERT_TRUE(b) << error;
  // The expected counts come from the simulated records and not from what was inserted, so a
  // doubled batch that is counted twice makes the report too large.
  std::size_t events = 0, records = 0;
  for (const auto& p : players) {
    records += p.records.size();
    for (const auto& r : p.records) events += r.kind == "event";
  }
  EXPECT_EQ(a->records, static_cast<std::int64_t>(records));
  EXPECT_EQ(a->events, static_cast<std::int64_t>(events));
  EXPECT_EQ(a->installs, 60);
  EXPECT_GT(a->installs_by_day.size(), 5u);
  EXPECT_GT(a->popit_levels.size(), 2u);
  EXPECT_EQ(a->Figures(), b->Figures());

  // Through the collector's own door: a batch posted twice is kept once.
  InProcessCollector collector(OpenClickHouseStore(clickhouse.url(), &error));
  httplib::Client client("127.0.0.1", collector.port());
  const auto& p = players.front();
  std::vector<std::string> texts;
  std::int64_t five_events = 0;
  for (std::size_t i = 0; i < 5; ++i) {
    // A copy, because the record's time is changed before sending. These five go under another
    // install id, 32 times 'c', so the store has not seen them before.
    auto r = p.records[i];
    // A player's records are not all events, and the health figure compared at the end counts
    // events only.
    five_events += r.kind == "event";
    // Simulated times may lie days back; ten seconds ago is close enough to the present for the
    // collector to accept.
    r.time = WallNow() - 10;
    texts.push_back(tb::analytics::EncodeRecord(r));
  }
  const std::string body =
      tb::analytics::EncodeBatch(std::string(32, 'c'), "web", WallNow(), 0, texts);
  auto first = client.Post("/v1/events", body, "application/json");
  // The same body again, this time compressed: a repeat must be recognised by what it holds, not
  // by the bytes on the wire.
  auto again = client.Post("/v1/events", {{"Content-Encoding", "gzip"}}, tb::analytics::Gzip(body),
                           "application/json");
  ASSERT_TRUE(first && again);
  EXPECT_EQ(nlohmann::json::parse(first->body)["accepted"], 5);
  EXPECT_EQ(nlohmann::json::parse(again->body)["duplicates"], 5);
  auto health = client.Get("/v1/health");
  ASSERT_TRUE(health);
  const auto h = nlohmann::json::parse(health->body);
  EXPECT_EQ(h["store"], "clickhouse");
  // The figure covers the whole store: the events from Fill, each counted once, and those among
  // the five just posted, also once although they were sent twice.
  EXPECT_EQ(h["events"].get<std::int64_t>(), a->events + five_events);
}

TEST(Report, ThePageHoldsEveryPlotAndTable) {
  tb::testutil::ScratchDir dir;
  std::string error;
  auto store = OpenSqliteStore(dir.File("c.sqlite"), &error);
  ASSERT_TRUE(store) << error;
  Fill(*store, tb::test::SimulatePlayers(29, 40, 10, WallNow()));
  auto report = MakeReport(*store, &error);
  ASSERT_TRUE(report) << error;
  const std::string html = RenderHtml(*report, "a <seeded> simulation");
  for (const char* title :
       {"Daily installs and sessions", "Sessions by length", "Sessions that played each toy",
        "Pop-it funnel: levels started and completed",
        "Load requests, loads, shows, impressions and paid events",
        "Rewarded ads asked for, shown and closed"}) {
    EXPECT_NE(html.find(title), std::string::npos) << title;
  }
  std::size_t svgs = 0;
  // The position is assigned inside the condition, and the step of one moves past the match;
  // without it the search would find the same tag forever.
  for (std::size_t at = 0; (at = html.find("<svg ", at)) != std::string::npos; ++at) ++svgs;
  EXPECT_EQ(svgs, 6u);
  EXPECT_NE(html.find("a &lt;seeded&gt; simulation"), std::string::npos) << "text is escaped";
  EXPECT_EQ(html.find("<script"), std::string::npos);
  EXPECT_EQ(html.find("http://"), html.find("http://www.w3.org/2000/svg")) << "nothing fetched";
  // Fill rate and fallback share of interstitials, from the figures.
  const AdFormatFigures& interstitial = report->ads.front();
  ASSERT_EQ(interstitial.format, "Interstitial");
  // Both figures can be absent, so they are tested here before they are dereferenced below.
  ASSERT_TRUE(interstitial.FillRate() && interstitial.FallbackShare());
  EXPECT_GT(*interstitial.FillRate(), 0.5);
  EXPECT_LT(*interstitial.FillRate(), 1.0);
  EXPECT_GT(*interstitial.FallbackShare(), 0.0);
  // With the variable set, the page is also written out for viewing. The directory must exist
  // already, as the stream does not create it.
  if (const char* shots = std::getenv("TOYBOX_REPORT_DIR")) {
    std::ofstream(std::string(shots) + "/index.html") << html;
  }
}

}  // namespace
}  // namespace toybox::collector::test
