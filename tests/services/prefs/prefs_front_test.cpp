// The game's view of saved preferences over the SQLite store: defaults for what is absent or
// of the other type, and the same answers after a restart.
#include <gtest/gtest.h>

#include <string>

#include "engine/prefs.h"
#include "services/prefs/scratch_dir.h"
#include "services/prefs/sqlite_prefs_store.h"

namespace tb {
namespace {

TEST(PrefsOnSqlite, ReadersGetTheirDefaultForAbsentAndWrongTypeKeys) {
  testutil::ScratchDir dir;
  const std::string path = dir.File("prefs.sqlite");
  {
    SqlitePrefsStore store(path, {});
    Prefs prefs(store);
    EXPECT_EQ(prefs.GetInt("Level", 1), 1);
    EXPECT_EQ(prefs.GetInt("Fidget"), 0);
    EXPECT_EQ(prefs.GetString("sceneName"), "");
    EXPECT_FALSE(prefs.HasKey("firsttime"));

    prefs.SetString("Level", "high");
    prefs.SetInt("sceneName", 3);
    prefs.SetInt("firsttime", 0);
    prefs.SetInt("coin", 9);
    prefs.DeleteKey("coin");
  }
  SqlitePrefsStore store(path, {});
  Prefs prefs(store);
  EXPECT_EQ(prefs.GetInt("Level", 1), 1);
  EXPECT_EQ(prefs.GetString("Level"), "high");
  EXPECT_TRUE(prefs.HasKey("Level"));
  EXPECT_EQ(prefs.GetString("sceneName", "none"), "none");
  EXPECT_EQ(prefs.GetInt("sceneName"), 3);
  EXPECT_TRUE(prefs.HasKey("firsttime"));
  EXPECT_EQ(prefs.GetInt("firsttime", -1), 0);
  EXPECT_FALSE(prefs.HasKey("coin"));
  EXPECT_EQ(prefs.GetInt("coin"), 0);
}

}  // namespace
}  // namespace tb
