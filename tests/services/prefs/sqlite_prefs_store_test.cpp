/*
 * Checks what SqlitePrefsStore keeps on disk, mostly by writing through one store, closing it and
 * loading through a second one on the same path. Reopen is that second step and also insists on a
 * quiet, file-backed opening. Where the question is which file holds a value, the tests go round
 * the store and ask SQLite directly: ReadFileAlone sees the main file without its log, so it can
 * tell a committed value from a synced one.
 */
#include "services/prefs/sqlite_prefs_store.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "services/prefs/scratch_dir.h"

namespace tb {
namespace {

using Values = std::map<std::string, PrefValue, std::less<>>;

// The sink captures this, so a Logged must outlive the store that writes to it and must not be
// moved meanwhile. Declaring it before the store gives the right destruction order.
struct Logged {
  std::vector<std::string> lines;
  SqlitePrefsStore::Log sink() {
    return [this](const std::string& line) { lines.push_back(line); };
  }
};

Values Reopen(const std::string& path) {
  Logged log;
  SqlitePrefsStore store(path, log.sink());
  EXPECT_TRUE(store.persistent());
  // The message is evaluated only when the check fails, and then there is at least one line, so
  // front() is valid.
  EXPECT_TRUE(log.lines.empty()) << log.lines.front();
  return store.LoadAll();
}

TEST(SqlitePrefsStore, ValuesWrittenByOneStoreAreReadByTheNext) {
  testutil::ScratchDir dir;
  const std::string path = dir.File("prefs.sqlite");
  // Quotes, semicolons and SQL in a key must come back as plain data, and INT32_MIN and INT32_MAX
  // pin both ends of the integer range. Comparing the whole map also catches keys that were merged
  // or added.
  const Values written = {
      {"Level", 7},
      {"level", 0},  // keys are case-sensitive
      {"mySpeed", -300},
      {"lowest", INT32_MIN},
      {"highest", INT32_MAX},
      {"sceneName", std::string("ModeSelection")},
      {"empty", std::string()},
      {"digits", std::string("123")},  // text that looks like a number stays text
      {"", std::string("empty key")},
      {"it's; \"quoted\"", std::string("a'b;c\"d")},
      {"x'); DROP TABLE prefs; --", 1},
      {"ключ 🎈", std::string("значение ✓")},
  };
  {
    Logged log;
    SqlitePrefsStore store(path, log.sink());
    ASSERT_TRUE(store.persistent());
    EXPECT_TRUE(store.LoadAll().empty());
    for (const auto& [key, value] : written) store.Put(key, value);
    EXPECT_TRUE(log.lines.empty()) << log.lines.front();
  }
  EXPECT_EQ(Reopen(path), written);
}

TEST(SqlitePrefsStore, AValueTakesTheTypeOfItsLastWrite) {
  testutil::ScratchDir dir;
  const std::string path = dir.File("prefs.sqlite");
  {
    SqlitePrefsStore store(path, {});
    store.Put("a", 5);
    store.Put("a", std::string("five"));
    store.Put("b", std::string("six"));
    store.Put("b", 6);
  }
  // One key changes in each direction, so a leftover from the earlier type would show up in either
  // a or b.
  EXPECT_EQ(Reopen(path), (Values{{"a", std::string("five")}, {"b", 6}}));
}

TEST(SqlitePrefsStore, RemovalPersists) {
  testutil::ScratchDir dir;
  const std::string path = dir.File("prefs.sqlite");
  {
    SqlitePrefsStore store(path, {});
    store.Put("firsttime", 0);
    store.Put("coin", 3);
    store.Remove("firsttime");
    // Removing an absent key must do no harm to the rest; coin is there to show it.
    store.Remove("never written");
  }
  EXPECT_EQ(Reopen(path), (Values{{"coin", 3}}));
}

TEST(SqlitePrefsStore, AWriteSurvivesTheProcessDyingRightAfterIt) {
  testutil::ScratchDir dir;
  const std::string path = dir.File("prefs.sqlite");
  // The block runs in a child process, so _Exit ends only that child. It also skips the child's
  // copy of dir, and the folder is still there for Reopen.
  EXPECT_EXIT(
      {
        SqlitePrefsStore store(path, {});
        store.Put("Tutorial", 2);
        store.Put("sceneName", std::string("game"));
        std::_Exit(0);  // no destructors, no close: only what each Put committed is there
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(Reopen(path), (Values{{"Tutorial", 2}, {"sceneName", std::string("game")}}));
}

// The file alone, without its write-ahead log (immutable: SQLite does not look at the log).
Values ReadFileAlone(const std::string& path) {
  Values out;
  sqlite3* db = nullptr;
  const std::string uri = "file://" + path + "?immutable=1";
  EXPECT_EQ(sqlite3_open_v2(uri.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr),
            SQLITE_OK);
  sqlite3_stmt* stmt = nullptr;
  // If the table itself is still only in the log, the prepare fails and the result stays empty,
  // the same answer as for a table without rows.
  if (sqlite3_prepare_v2(db, "SELECT key, value FROM prefs", -1, &stmt, nullptr) == SQLITE_OK) {
    while (sqlite3_step(stmt) == SQLITE_ROW) {
      const std::string key = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
      // Fit for integer values only: SQLite would convert text to a number here, so the tests that
      // use this helper store nothing but ints.
      out[key] = sqlite3_column_int(stmt, 1);
    }
  }
  sqlite3_finalize(stmt);
  sqlite3_close_v2(db);
  return out;
}

// A commit sits in the log; a sync puts everything committed into the file itself, synced,
// without holding up the writes that come meanwhile.
TEST(SqlitePrefsStore, SyncCarriesCommittedValuesIntoTheFile) {
  testutil::ScratchDir dir;
  const std::string path = dir.File("prefs.sqlite");
  SqlitePrefsStore store(path, {});
  store.Put("Level", 7);
  store.Put("Fidget", 3);
  // Shows that the values are not in the file before the sync; otherwise the checks after it would
  // prove nothing.
  EXPECT_EQ(ReadFileAlone(path), Values{});
  store.Sync();
  store.Put("coin", 5);  // while the sync may be running
  store.WaitForSync();
  const Values synced = ReadFileAlone(path);
  // Only the two values written before Sync are certain here. coin may or may not have made it, so
  // it is checked after the second sync.
  EXPECT_EQ(synced.at("Level"), PrefValue(7));
  EXPECT_EQ(synced.at("Fidget"), PrefValue(3));
  store.Sync();
  store.WaitForSync();
  EXPECT_EQ(ReadFileAlone(path), (Values{{"Level", 7}, {"Fidget", 3}, {"coin", 5}}));
}

TEST(SqlitePrefsStore, FileUsesWriteAheadLogging) {
  testutil::ScratchDir dir;
  const std::string path = dir.File("prefs.sqlite");
  SqlitePrefsStore store(path, {});
  store.Put("k", 1);
  // A second connection can answer for the first because WAL mode is recorded in the database
  // file, not held per connection.
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  sqlite3_stmt* stmt = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "PRAGMA journal_mode", -1, &stmt, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
  EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)), "wal");
  sqlite3_finalize(stmt);
  sqlite3_close_v2(db);
}

}  // namespace
}  // namespace tb
