// The README's commands end to end: a collector on SQLite, the headless tour played with the
// collector's address set, and the collector's events matched against the run's own
// analytics.sqlite event for event.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "cli/run.h"
#include "collector/report.h"
#include "collector_fixture.h"
#include "register_game.h"
#include "services/prefs/scratch_dir.h"

namespace toybox::collector::test {
namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// Runs a query and returns its first two columns as text. Every query must therefore select two
// columns that are not NULL, which is why single counts are written as "count(*), 0". If the file
// or the statement cannot be opened, the result is an empty list, not an error.
Pairs Read(const std::string& path, const char* sql) {
  Pairs out;
  sqlite3* db = nullptr;
  sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt* s = nullptr;
  sqlite3_prepare_v2(db, sql, -1, &s, nullptr);
  while (s && sqlite3_step(s) == SQLITE_ROW) {
    // SQLite's text pointers last only until the next step, so both are copied into strings here.
    // Numbers come back as text too: a count of 12 is "12".
    out.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)),
                     reinterpret_cast<const char*>(sqlite3_column_text(s, 1)));
  }
  // The statement goes before the connection, because sqlite3_close refuses to close while a
  // statement is open. Both calls accept null, so a failed open or prepare needs no branch of its
  // own.
  sqlite3_finalize(s);
  sqlite3_close(db);
  return out;
}

// Plays the game inside the test's own process and returns its exit code. The error text is
// replaced on every call, also when the run succeeds.
int Play(const std::vector<std::string>& args, std::string* err) {
  std::ostringstream out, errors;
  cli::Program program;
  program.register_types = RegisterGame;
  const int code = cli::Main(args, program, out, errors);
  *err = errors.str();
  return code;
}

TEST(TourUpload, TheCollectorHoldsTheRunsOwnEventsEventForEvent) {
  tb::testutil::ScratchDir dir;
  std::string error;
  const std::string collected = dir.File("collected.sqlite");
  InProcessCollector collector(OpenSqliteStore(collected, &error));
  const std::string tour = std::string(TOYBOX_SOURCE_DIR) + "/content/demo/tour.json";
  // The run's analytics.sqlite and outbox.sqlite are read from this same directory further down,
  // so the path of the prefs decides where they are found.
  const std::string prefs = dir.File("player/prefs.sqlite");
  // Two runs of the same player (the tour, then the menus again): one install, two sessions.
  ASSERT_EQ(Play({"--headless", "--seconds", "61", "--prefs", prefs, "--script", tour,
                  "--collector", collector.url()},
                 &error),
            cli::kExitOk)
      << error;
  // The same prefs path makes this the same player; another path would count as a second install
  // below.
  ASSERT_EQ(
      Play({"--headless", "--seconds", "14", "--prefs", prefs, "--collector", collector.url()},
           &error),
      cli::kExitOk)
      << error;
  const Pairs local =
      Read(dir.File("player/analytics.sqlite"), "SELECT session, name FROM events ORDER BY rowid");
  // One install means one run of sequence numbers, so ordering by seq can be set against the local
  // log's insertion order.
  const Pairs uploaded =
      Read(collected, "SELECT session, name FROM records WHERE kind = 'event' ORDER BY seq");
  // Two empty lists would be equal as well, so the comparison means something only once the run is
  // known to have logged events.
  ASSERT_GT(local.size(), 30u);
  EXPECT_EQ(uploaded, local);
  EXPECT_EQ(Read(collected, "SELECT count(DISTINCT install), count(DISTINCT session) FROM records"),
            (Pairs{{"1", "2"}}));
  // The tour's scenes, pop-it's with its level, went too.
  const Pairs scenes = Read(collected,
                            "SELECT name, level FROM records WHERE kind = 'scene' AND "
                            "name = 'Gameplay' ORDER BY seq");
  ASSERT_FALSE(scenes.empty());
  EXPECT_EQ(scenes.front(), (std::pair<std::string, std::string>{"Gameplay", "1"}));
  // Nothing may be left waiting after the second quit: what was uploaded has also been removed
  // from the outbox.
  EXPECT_EQ(Read(dir.File("player/outbox.sqlite"), "SELECT count(*), 0 FROM outbox"),
            (Pairs{{"0", "0"}}));

  // The report's figures are the run's own counts, name by name.
  auto store = OpenSqliteStore(collected, &error);
  ASSERT_TRUE(store) << error;
  const auto report = MakeReport(*store, &error);
  ASSERT_TRUE(report) << error;
  EXPECT_EQ(report->events, static_cast<std::int64_t>(local.size()));
  EXPECT_EQ(report->installs, 1);
  EXPECT_EQ(report->sessions, 2);
  std::map<std::string, std::int64_t> counted;
  // Read gives the counts as text, so they are turned back into numbers for the comparison with
  // the report.
  for (const auto& [name, n] : Read(dir.File("player/analytics.sqlite"),
                                    "SELECT name, count(*) FROM events GROUP BY name")) {
    counted[name] = std::stoll(n);
  }
  // Whole maps are compared, so a name that is missing or extra on either side fails, not just a
  // wrong count. This has to come before the lookups below, since operator[] adds a zero entry for
  // a name the run never logged.
  EXPECT_EQ(report->by_name, counted);
  const AdFormatFigures& interstitial = report->ads.front();
  EXPECT_EQ(interstitial.requests, counted["Admob_iAd_LoadRequest_H_Ecpm"]);
  EXPECT_EQ(interstitial.shows, counted["Admob_iAd_Displayed_H_Ecpm"]);
  ASSERT_FALSE(report->popit_levels.empty());
  EXPECT_EQ(report->popit_levels.front().level, 1);
  EXPECT_EQ(report->popit_levels.front().completed, 1) << "the tour plays level 1 through";
}

TEST(TourUpload, NothingLeavesWhileConsentWaitsForAnAnswerNorWithoutACollector) {
  tb::testutil::ScratchDir dir;
  std::string error;
  const std::string collected = dir.File("collected.sqlite");
  InProcessCollector collector(OpenSqliteStore(collected, &error));
  // The consent form is up and nobody answers it.
  std::ofstream(dir.File("ads.json"))
      << R"({"auto_close": false, "consent": {"status": "Required", "latency": 0.1}})";
  ASSERT_EQ(Play({"--headless", "--seconds", "12", "--prefs", dir.File("a/prefs.sqlite"), "--ads",
                  dir.File("ads.json"), "--collector", collector.url()},
                 &error),
            cli::kExitOk)
      << error;
  // An unreadable store would give no row at all, so expecting one row of zero also shows that the
  // table is there and empty.
  EXPECT_EQ(Read(collected, "SELECT count(*), 0 FROM records"), (Pairs{{"0", "0"}}));
  const Pairs waiting = Read(dir.File("a/outbox.sqlite"), "SELECT count(*), 0 FROM outbox");
  ASSERT_EQ(waiting.size(), 1u);
  // The count is compared as text; how many wait does not matter, only that it is not zero.
  EXPECT_NE(waiting.front().first, "0") << "they wait in the outbox for the answer";

  // No collector address: no outbox, no upload.
  ASSERT_EQ(Play({"--headless", "--seconds", "3", "--prefs", dir.File("b/prefs.sqlite")}, &error),
            cli::kExitOk)
      << error;
  EXPECT_FALSE(std::filesystem::exists(dir.File("b/outbox.sqlite")));
}

TEST(TourUpload, ChildrensEventsGoOnlyWhereTheContentLetsThem) {
  tb::testutil::ScratchDir dir;
  std::string error;
  const std::string collected = dir.File("collected.sqlite");
  InProcessCollector collector(OpenSqliteStore(collected, &error));
  // The families treatment with the build's setting as shipped: nothing leaves, nothing kept.
  ASSERT_EQ(Play({"--headless", "--seconds", "12", "--prefs", dir.File("a/prefs.sqlite"),
                  "--audience", "children", "--collector", collector.url()},
                 &error),
            cli::kExitOk)
      << error;
  EXPECT_EQ(Read(collected, "SELECT count(*), 0 FROM records"), (Pairs{{"0", "0"}}));
  EXPECT_EQ(Read(dir.File("a/outbox.sqlite"), "SELECT count(*), 0 FROM outbox"),
            (Pairs{{"0", "0"}}));
  // This is a comparison of strings, which works because a count above zero starts with a digit
  // from 1 to 9 and so sorts after "0". The call to at() throws if the log could not be read.
  EXPECT_GT(Read(dir.File("a/analytics.sqlite"), "SELECT count(*), 0 FROM events").at(0).first, "0")
      << "the device's own log keeps them";

  // A build whose content names the collector and lets children's events go.
  const std::filesystem::path content = dir.path() / "content";
  // The content is copied so that build.json can be changed without touching the source tree.
  std::filesystem::copy(std::string(TOYBOX_SOURCE_DIR) + "/content", content,
                        std::filesystem::copy_options::recursive);
  // The temporary stream is closed at the end of this statement, before the same file is opened
  // for writing below.
  auto build = nlohmann::json::parse(std::ifstream(content / "build.json"));
  build["collector"] = {{"url", collector.url()}, {"children", true}};
  // Here too the temporary closes at the semicolon, so the whole file is on disk before the game
  // reads it.
  std::ofstream(content / "build.json") << build.dump(2);
  // No --collector this time: the address can come only from the copied content. The collector is
  // the one shown to be empty above, so whatever it holds afterwards came from this run.
  ASSERT_EQ(Play({"--headless", "--seconds", "12", "--prefs", dir.File("b/prefs.sqlite"),
                  "--audience", "children", "--content", content.string()},
                 &error),
            cli::kExitOk)
      << error;
  // One row for each audience, so a single row means that no record went out under another one.
  const Pairs sent = Read(collected, "SELECT audience, count(*) FROM records GROUP BY audience");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent.front().first, "children");
}

}  // namespace
}  // namespace toybox::collector::test
