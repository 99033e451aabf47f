#include "services/analytics/sqlite_analytics_sink.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace tb::analytics {
namespace {

namespace fs = std::filesystem;

struct Row {
  double time;
  std::string session;
  std::string name;
};

std::vector<Row> ReadRows(const std::string& path) {
  std::vector<Row> rows;
  sqlite3* db = nullptr;
  // Opening creates a missing file, so success here does not show that the sink wrote one;
  // preparing the query fails if the table is absent.
  EXPECT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  sqlite3_stmt* st = nullptr;
  EXPECT_EQ(sqlite3_prepare_v2(db, "SELECT time, session, name FROM events ORDER BY rowid", -1, &st,
                               nullptr),
            SQLITE_OK);
  // The text pointers last only until the next step, so each is copied into a string. Neither
  // column may be NULL, as a string cannot be built from a null pointer; an empty name is fine.
  while (sqlite3_step(st) == SQLITE_ROW) {
    rows.push_back({sqlite3_column_double(st, 0),
                    reinterpret_cast<const char*>(sqlite3_column_text(st, 1)),
                    reinterpret_cast<const char*>(sqlite3_column_text(st, 2))});
  }
  // The statement goes first: sqlite3_close refuses to close a connection that still has one.
  sqlite3_finalize(st);
  sqlite3_close(db);
  return rows;
}

class SinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process id, seed and test name keep test processes running side by side out of each other's
    // folders.
    dir = fs::temp_directory_path() /
          ("toybox-analytics-" + std::to_string(::getpid()) + "-" +
           std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
  }
  void TearDown() override { fs::remove_all(dir); }
  fs::path dir;
};

TEST_F(SinkTest, KeepsNamesExactlyAsSentWithTimeAndSession) {
  // Neither the folder nor "sub" exists yet, so the sink has to make the whole path.
  const std::string path = (dir / "sub" / "analytics.sqlite").string();
  {
    SqliteAnalyticsSink sink(path, "run-1", {}, [] { return 1234.5; });
    ASSERT_TRUE(sink.open());
    sink.LogEvent("AdmobInitializing");
    // Quotes and a semicolon would break the statement if the name were pasted into the SQL text.
    sink.LogEvent(
        "Interstitial ad failed to load an ad with error : it's \"bad\"; DROP TABLE events;");
    sink.LogEvent("");
  }
  {
    // A second sink on the same file has to add to the rows of the first, not replace them.
    SqliteAnalyticsSink again(path, "run-2", {}, [] { return 2000.0; });
    again.LogEvent("AdmobInitialized");
  }
  const auto rows = ReadRows(path);
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0].name, "AdmobInitializing");
  EXPECT_EQ(rows[0].session, "run-1");
  EXPECT_DOUBLE_EQ(rows[0].time, 1234.5);
  EXPECT_EQ(rows[1].name,
            "Interstitial ad failed to load an ad with error : it's \"bad\"; DROP TABLE events;");
  EXPECT_EQ(rows[2].name, "");
  EXPECT_EQ(rows[3].session, "run-2");
}

// A frame's events are stored together when the frame ends; none before, and the last ones
// when the sink closes.
TEST_F(SinkTest, StoresAFramesEventsAtItsEnd) {
  const std::string path = (dir / "analytics.sqlite").string();
  double now = 100.0;
  {
    // The clock moves on by 0.5 at every reading: the first event gets 100.5 and the second 101.0.
    // A further reading before or between them would shift the time checked below.
    SqliteAnalyticsSink sink(path, "s", {}, [&now] { return now += 0.5; });
    sink.LogEvent("BannerLoaded");
    sink.LogEvent("BannerShown");
    EXPECT_TRUE(ReadRows(path).empty());
    sink.Flush();
    auto rows = ReadRows(path);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1].name, "BannerShown");
    EXPECT_DOUBLE_EQ(rows[1].time, 101.0);  // stamped when sent, not when stored
    sink.Flush();                           // nothing new: nothing written
    // Left unflushed, so that only closing the sink can store it.
    sink.LogEvent("InterstitialShown");
  }
  const auto rows = ReadRows(path);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[2].name, "InterstitialShown");
}

// However many events one frame sends, its commit takes at most kMaxBatch of them; the rest
// go in over the next frames, oldest first, and the close stores what is still waiting.
TEST_F(SinkTest, ALongListGoesInOverSeveralFramesOldestFirst) {
  const std::string path = (dir / "analytics.sqlite").string();
  const std::size_t batch = SqliteAnalyticsSink::kMaxBatch;
  const std::size_t sent = 2 * batch + batch / 2;
  {
    SqliteAnalyticsSink sink(path, "s", {});
    for (std::size_t i = 0; i < sent; ++i) sink.LogEvent("e" + std::to_string(i));
    sink.Flush();
    EXPECT_EQ(ReadRows(path).size(), batch);
    EXPECT_EQ(sink.waiting(), sent - batch);
    sink.LogEvent("late");  // sent after the others: stored after them
    sink.Flush();
    EXPECT_EQ(ReadRows(path).size(), 2 * batch);
    sink.Flush();
    sink.Flush();
    EXPECT_EQ(sink.waiting(), 0u);
    for (std::size_t i = 0; i < 2 * batch; ++i) sink.LogEvent("at close");
  }
  const auto rows = ReadRows(path);
  ASSERT_EQ(rows.size(), sent + 1 + 2 * batch);
  for (std::size_t i = 0; i < sent; ++i) ASSERT_EQ(rows[i].name, "e" + std::to_string(i));
  EXPECT_EQ(rows[sent].name, "late");
  EXPECT_EQ(rows.back().name, "at close");
}

// SQLite's own checkpoint is off (it would run in the middle of a frame); the worker copies
// the log into the file every kCommitsPerSync commits instead.
TEST_F(SinkTest, TheLogIsCheckpointedOffTheCommittingThread) {
  const std::string path = (dir / "analytics.sqlite").string();
  SqliteAnalyticsSink sink(path, "s", {});
  ASSERT_TRUE(sink.open());
  const auto file_size = [&] { return fs::file_size(path); };
  sink.LogEvent("first");
  sink.Flush();
  const auto before = file_size();
  for (int frame = 2; frame < SqliteAnalyticsSink::kCommitsPerSync; ++frame) {
    for (int i = 0; i < 20; ++i) sink.LogEvent("BannerAdLoadedMediumEcpm");
    sink.Flush();
  }
  EXPECT_EQ(file_size(), before);  // still all in the log: nothing checkpointed on this thread
  sink.LogEvent("the hundredth commit");
  sink.Flush();
  sink.WaitForSync();
  EXPECT_GT(file_size(), before);  // the worker copied the log in
  EXPECT_EQ(ReadRows(path).size(), 2u + 20u * (SqliteAnalyticsSink::kCommitsPerSync - 2));
}

TEST_F(SinkTest, TakesEventsFromSeveralThreads) {
  const std::string path = (dir / "analytics.sqlite").string();
  {
    SqliteAnalyticsSink sink(path, "s", {});
    std::vector<std::thread> threads;
    for (int k = 0; k < 4; ++k)
      threads.emplace_back([&sink] {
        for (int i = 0; i < 25; ++i) sink.LogEvent("e");
      });
    // The threads use the sink by reference and must end before it does. Four threads with 25
    // events each give the 100 rows.
    for (auto& th : threads) th.join();
  }
  EXPECT_EQ(ReadRows(path).size(), 100u);
}

TEST_F(SinkTest, UnusableFileCostsTheEventsAndSaysSoOnce) {
  // A folder in place of the file cannot be opened as a database.
  fs::create_directories(dir / "a-folder");
  std::vector<std::string> lines;
  SqliteAnalyticsSink sink((dir / "a-folder").string(), "s",
                           [&](const std::string& l) { lines.push_back(l); });
  EXPECT_FALSE(sink.open());
  sink.LogEvent("x");
  sink.LogEvent("y");
  // Two events are lost but one line is reported, so a broken file does not flood the log.
  ASSERT_EQ(lines.size(), 1u);
  // Searching backwards from position 0 can match only at the start, which makes this a prefix
  // test.
  EXPECT_EQ(lines[0].rfind("ANALYTICS: ", 0), 0u);
}

}  // namespace
}  // namespace tb::analytics
