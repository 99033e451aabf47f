// A damaged store, or one whose schema is not ours, is found when it is opened: moved aside,
// said once, and every value SQLite can still read from it carried into the fresh file.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "services/prefs/scratch_dir.h"
#include "services/prefs/sqlite_prefs_store.h"

namespace tb {
namespace damage_test {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using Values = std::map<std::string, PrefValue, std::less<>>;

void RunSql(const std::string& path, const char* sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  sqlite3_close_v2(db);
}

const Values kProgress = {{"Level", 7}, {"Sound", 1}, {"sceneName", std::string("Gameplay")}};

// Many keys, so the table spans several pages: "k000" ... "k299".
Values ManyKeys() {
  Values v;
  for (int i = 0; i < 300; ++i) {
    char key[8];
    std::snprintf(key, sizeof key, "k%03d", i);
    v[key] = std::string(100, static_cast<char>('a' + i % 26));
  }
  return v;
}

void Seed(const std::string& path, const Values& values) {
  SqlitePrefsStore store(path, {});
  for (const auto& [key, value] : values) store.Put(key, value);
}

void CutAt(const std::string& path, std::uintmax_t size) {
  fs::resize_file(path, size);
}

struct DamageCase {
  const char* name;
  std::function<void(const std::string& path)> make;
  // Keys that must come over with their values; `part_of_many`: instead, a part of
  // ManyKeys in key order from the first (`some`: not nothing).
  Values carried;
  bool part_of_many = false;
  bool some = false;
};

class SqlitePrefsDamage : public ::testing::TestWithParam<DamageCase> {};

TEST_P(SqlitePrefsDamage, IsMovedAsideOnceWithWhatCanStillBeRead) {
  testutil::ScratchDir dir;
  const std::string path = dir.File("prefs.sqlite");
  GetParam().make(path);
  const std::string found = testutil::ReadBytes(path);

  std::vector<std::string> lines;
  Values loaded;
  {
    SqlitePrefsStore store(path, [&](const std::string& line) { lines.push_back(line); });
    ASSERT_TRUE(store.persistent());
    loaded = store.LoadAll();
    EXPECT_EQ(store.Put("new", 1), PrefWrite::kStored);
  }
  ASSERT_EQ(lines.size(), 1u) << lines.back();
  EXPECT_THAT(lines[0], StartsWith("PREFS: moved unusable " + path));
  const auto moved = dir.Entries("prefs.sqlite.broken-");
  ASSERT_FALSE(moved.empty());
  EXPECT_EQ(testutil::ReadBytes(dir.File(moved[0])), found);  // as it was found

  if (GetParam().part_of_many) {
    const Values all = ManyKeys();
    if (GetParam().some) {
      EXPECT_FALSE(loaded.empty());
    }
    EXPECT_LT(loaded.size(), all.size());
    auto it = all.begin();
    for (const auto& [key, value] : loaded) {
      ASSERT_EQ(key, it->first);
      EXPECT_EQ(value, it->second);
      ++it;
    }
  } else {
    EXPECT_EQ(loaded, GetParam().carried);
  }
  if (!loaded.empty()) {
    EXPECT_THAT(lines[0], HasSubstr("value(s) still readable"));
  }

  // The fresh file is a sound store holding them: the next start says nothing.
  lines.clear();
  Values expected = loaded;
  expected["new"] = 1;
  SqlitePrefsStore again(path, [&](const std::string& line) { lines.push_back(line); });
  EXPECT_EQ(again.LoadAll(), expected);
  EXPECT_TRUE(lines.empty()) << lines.front();
}

INSTANTIATE_TEST_SUITE_P(
    Damaged, SqlitePrefsDamage,
    ::testing::Values(
        // Cut mid-page after the game was killed: the log beside it still has the table.
        DamageCase{"CutShortWithItsLog",
                   [](const std::string& p) {
                     const std::string src = p + ".src";
                     Values older = kProgress;
                     older["Level"] = 6;
                     Seed(src, older);
                     SqlitePrefsStore killed(src, {});
                     killed.Put("Level", 7);
                     // Committed: its table's page is in the log beside the file, which is
                     // then cut.
                     killed.WaitForSync();
                     fs::copy_file(src, p);
                     fs::copy_file(src + "-wal", p + "-wal");
                     CutAt(p, 6000);
                   },
                   kProgress},
        DamageCase{"CutShort",
                   [](const std::string& p) {
                     Seed(p, ManyKeys());
                     CutAt(p, 6000);
                   },
                   {},
                   true},
        DamageCase{"ABadPage",
                   [](const std::string& p) {
                     Seed(p, ManyKeys());
                     const auto size = fs::file_size(p);
                     std::string bytes = testutil::ReadBytes(p);
                     for (std::size_t i = size - 4096; i < size; ++i) bytes[i] = '\xff';
                     testutil::WriteBytes(p, bytes);
                   },
                   {},
                   true,
                   true},
        DamageCase{"ARecursiveTrigger",
                   [](const std::string& p) {
                     Seed(p, kProgress);
                     RunSql(p,
                            "PRAGMA recursive_triggers = ON;"
                            "CREATE TRIGGER loop AFTER INSERT ON prefs BEGIN"
                            " INSERT INTO prefs VALUES (new.key || 'x', 1); END");
                   },
                   kProgress},
        DamageCase{"AView",
                   [](const std::string& p) {
                     Seed(p, kProgress);
                     RunSql(p,
                            "CREATE VIEW forever AS WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL"
                            " SELECT i + 1 FROM n) SELECT i FROM n");
                   },
                   kProgress},
        DamageCase{"AnotherTableAndIndex",
                   [](const std::string& p) {
                     Seed(p, kProgress);
                     RunSql(p, "CREATE TABLE extra (a); CREATE INDEX by_value ON prefs (value)");
                   },
                   kProgress},
        DamageCase{"PrefsIsAView",
                   [](const std::string& p) {
                     RunSql(p, "CREATE VIEW prefs AS SELECT 'Level' AS key, 9 AS value");
                   },
                   {}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace damage_test
}  // namespace tb
