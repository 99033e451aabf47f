// What the store does with a file it cannot use: move it aside, never overwrite it, and keep
// the game going.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "services/prefs/scratch_dir.h"
#include "services/prefs/sqlite_prefs_store.h"

namespace tb {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using Values = std::map<std::string, PrefValue, std::less<>>;

// The explicit length 24 is needed because the first byte is zero: built from the bare literal,
// the string would end there and be empty. With the padding it comes to 5024 bytes.
const std::string kGarbage =
    std::string("\x00\xffnot a database at all\n", 24) + std::string(5000, 'x');

// Creates the database if the path is free. A failed ASSERT leaves only this function, so the
// calling test records the failure but runs on.
void RunSql(const std::string& path, const char* sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  sqlite3_close_v2(db);
}

// One way for a path to be unusable, as a pair: check gets the name the store moved the thing to
// and looks there for what make put at the original path.
struct BrokenCase {
  const char* name;
  std::function<void(const std::string& path)> make;    // puts the unusable thing at path
  std::function<void(const std::string& moved)> check;  // it is all still there, moved
};

class SqlitePrefsRecovery : public ::testing::TestWithParam<BrokenCase> {};

// The store is closed before the folder is examined, then opened again. The second opening proves
// that Level went into a new file at the old path and not just into memory.
TEST_P(SqlitePrefsRecovery, MovesTheFileAsideAndStartsFresh) {
  testutil::ScratchDir dir;
  const std::string path = dir.File("prefs.sqlite");
  GetParam().make(path);

  std::vector<std::string> lines;
  {
    SqlitePrefsStore store(path, [&](const std::string& line) { lines.push_back(line); });
    // Moving the file aside must end in a working file store; the in-memory fallback would also
    // start empty, so LoadAll alone could not tell the two apart.
    ASSERT_TRUE(store.persistent());
    EXPECT_TRUE(store.LoadAll().empty());
    store.Put("Level", 4);
  }
  const auto moved = dir.Entries("prefs.sqlite.broken-");
  // Exactly one entry: the broken thing was moved once, with no companion files beside it. It also
  // guards the moved[0] uses below.
  ASSERT_EQ(moved.size(), 1u);
  GetParam().check(dir.File(moved[0]));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_THAT(lines[0], StartsWith("PREFS: moved unusable " + path));
  // The log line has to give the real new name, so that the player's old data can be found from
  // the message.
  EXPECT_THAT(lines[0], HasSubstr(" to " + dir.File(moved[0]) + " ("));

  SqlitePrefsStore again(path, {});
  EXPECT_EQ(again.LoadAll(), (Values{{"Level", 4}}));
}

INSTANTIATE_TEST_SUITE_P(
    Unusable, SqlitePrefsRecovery,
    ::testing::Values(
        BrokenCase{"GarbageBytes", [](const std::string& p) { testutil::WriteBytes(p, kGarbage); },
                   [](const std::string& m) { EXPECT_EQ(testutil::ReadBytes(m), kGarbage); }},
        BrokenCase{
            "Directory",
            [](const std::string& p) {
              // A folder with something in it shows that the move takes the contents along and
              // does not depend on the path being a regular file.
              fs::create_directory(p);
              testutil::WriteBytes(p + "/keep.txt", "mine");
            },
            [](const std::string& m) { EXPECT_EQ(testutil::ReadBytes(m + "/keep.txt"), "mine"); }},
        BrokenCase{
            "TableOfAnotherShape",
            [](const std::string& p) {
              // This is a valid SQLite database with a prefs table, so SQLite itself opens it
              // without complaint. Only the columns, a and b where the store's table has key and
              // value, make it unusable.
              RunSql(p, "CREATE TABLE prefs (a, b); INSERT INTO prefs VALUES ('old', 1)");
            },
            [](const std::string& m) {
              sqlite3* db = nullptr;
              // Opened read-only because a plain sqlite3_open would create an empty database if
              // the moved file were missing.
              ASSERT_EQ(sqlite3_open_v2(m.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
              sqlite3_stmt* stmt = nullptr;
              ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT a, b FROM prefs", -1, &stmt, nullptr),
                        SQLITE_OK);
              ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
              EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)), "old");
              sqlite3_finalize(stmt);
              sqlite3_close_v2(db);
            }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SqlitePrefsStore, ASecondBrokenFileDoesNotOverwriteTheFirst) {
  testutil::ScratchDir dir;
  const std::string path = dir.File("prefs.sqlite");
  testutil::WriteBytes(path, kGarbage + "first");
  { SqlitePrefsStore store(path, {}); }
  // The first store left a fresh file at the path. It is cleared away with any log files so that
  // the second broken file stands there alone; fs::remove just returns false for a name that does
  // not exist.
  fs::remove(path);
  fs::remove(path + "-wal");
  fs::remove(path + "-shm");
  testutil::WriteBytes(path, kGarbage + "second");
  { SqlitePrefsStore store(path, {}); }

  // Usually within the same second, so the second name gets a number.
  const auto moved = dir.Entries("prefs.sqlite.broken-");
  // Two entries mean that the second move found a free name. With one, the first broken file would
  // have been replaced.
  ASSERT_EQ(moved.size(), 2u);
  std::vector<std::string> contents = {testutil::ReadBytes(dir.File(moved[0])),
                                       testutil::ReadBytes(dir.File(moved[1]))};
  // Sorted by content, so the test does not depend on which of the two generated names comes
  // first.
  std::sort(contents.begin(), contents.end());
  EXPECT_EQ(contents, (std::vector<std::string>{kGarbage + "first", kGarbage + "second"}));
}

TEST(SqlitePrefsStore, AStaleLogBesideABrokenFileMovesWithIt) {
  // Left in place, an old -wal would be replayed into the fresh file. A folder at the path
  // keeps SQLite itself from touching the log before the store moves it.
  testutil::ScratchDir dir;
  const std::string path = dir.File("prefs.sqlite");
  fs::create_directory(path);
  testutil::WriteBytes(path + "-wal", "old log");
  std::vector<std::string> lines;
  SqlitePrefsStore store(path, [&](const std::string& line) { lines.push_back(line); });
  ASSERT_TRUE(store.persistent());
  const auto moved = dir.Entries("prefs.sqlite.broken-");
  ASSERT_EQ(moved.size(), 2u);  // the file and its -wal
  EXPECT_EQ(testutil::ReadBytes(dir.File(moved[1])), "old log");
  // The log keeps the suffix SQLite expects next to its database, so the moved pair still belongs
  // together under the new name.
  EXPECT_EQ(moved[1], moved[0] + "-wal");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_THAT(lines[0], HasSubstr("-wal"));
}

TEST(SqlitePrefsStore, MakesMissingFolders) {
  testutil::ScratchDir dir;
  // Both a and a/b are missing, so one level of folder creation would not be enough.
  const std::string path = dir.File("a/b/prefs.sqlite");
  {
    SqlitePrefsStore store(path, {});
    ASSERT_TRUE(store.persistent());
    store.Put("k", 1);
  }
  EXPECT_EQ(SqlitePrefsStore(path, {}).LoadAll(), (Values{{"k", 1}}));
}

// With no file to be had, the values still work for this run.
TEST(SqlitePrefsStore, FallsBackToMemoryWhenNoFileCanBeMade) {
  testutil::ScratchDir dir;
  testutil::WriteBytes(dir.File("not-a-folder"), "x");
  // Two ways to have no file: a parent that is a regular file, so no folder can be made there, and
  // an empty path.
  for (const std::string& path : {dir.File("not-a-folder/prefs.sqlite"), std::string()}) {
    SCOPED_TRACE(path);
    std::vector<std::string> lines;
    SqlitePrefsStore store(path, [&](const std::string& line) { lines.push_back(line); });
    EXPECT_FALSE(store.persistent());
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_THAT(lines[0], StartsWith("PREFS: "));
    EXPECT_THAT(lines[0], HasSubstr("in memory"));
    // Put, overwrite-free removal and LoadAll have to agree in memory as they do on disk: a is
    // written and removed, which leaves only b.
    store.Put("a", 1);
    store.Put("b", std::string("two"));
    store.Remove("a");
    EXPECT_EQ(store.LoadAll(), (Values{{"b", std::string("two")}}));
  }
  // The file standing where a folder was wanted is not the store's own, so it must be neither
  // moved nor replaced.
  EXPECT_EQ(testutil::ReadBytes(dir.File("not-a-folder")), "x");
}

}  // namespace
}  // namespace tb
