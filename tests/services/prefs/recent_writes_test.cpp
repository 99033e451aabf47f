// The recent-writes file: what the game's writes wait in until the worker has them in the
// store. Whole records read back as written; a torn or damaged end is left out and cut off,
// and never hides a write made after it.
#include "services/prefs/recent_writes.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "services/prefs/scratch_dir.h"
#include "services/prefs/sqlite_prefs_store.h"

namespace tb {
namespace recent_test {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using Values = std::map<std::string, PrefValue, std::less<>>;

const std::vector<RecentWrite> kWrites = {
    {"Level", 7},
    {"lowest", INT32_MIN},
    {"highest", INT32_MAX},
    {"", std::string("empty key")},
    {"sceneName", std::string("Gameplay")},
    {"nul", std::string("a\0b", 3)},
    {"long", std::string(70000, 'x')},
    {"coin", std::nullopt},
    {"ключ 🎈", std::string("значение ✓")},
};

std::string Encode(const std::vector<RecentWrite>& writes) {
  std::string bytes;
  for (const RecentWrite& w : writes)
    EncodeRecentWrite(bytes, w.key, w.value ? &*w.value : nullptr);
  return bytes;
}

bool Same(const std::vector<RecentWrite>& a, const std::vector<RecentWrite>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i].key != b[i].key || a[i].value != b[i].value) return false;
  return true;
}

TEST(RecentWrites, ReadBackAsWritten) {
  const std::string bytes = Encode(kWrites);
  const RecentWrites read = ParseRecentWrites(bytes);
  EXPECT_TRUE(Same(read.writes, kWrites));
  EXPECT_EQ(read.whole, bytes.size());
  EXPECT_EQ(read.ignored, 0u);

  Values values = {{"coin", 3}, {"Level", 2}, {"kept", 1}};
  ApplyRecentWrites(read.writes, values);
  EXPECT_EQ(values.count("coin"), 0u);
  EXPECT_EQ(values.at("Level"), PrefValue(7));
  EXPECT_EQ(values.at("kept"), PrefValue(1));
}

struct DamageCase {
  const char* name;
  std::function<void(std::string& bytes)> damage;
};

class RecentWritesDamage : public ::testing::TestWithParam<DamageCase> {};

const std::vector<RecentWrite> kFirst = {{"Level", 7}, {"sceneName", std::string("Gameplay")}};

// Two whole writes, then a third damaged: the two are read, the rest is counted as ignored.
TEST_P(RecentWritesDamage, StopsAtTheFirstRecordThatIsNotWhole) {
  const std::vector<RecentWrite>& first = kFirst;
  const std::string whole = Encode(first);
  std::string bytes = whole + Encode({{"coin", 99}, {"Level", 8}});
  GetParam().damage(bytes);
  const RecentWrites read = ParseRecentWrites(bytes);
  EXPECT_TRUE(Same(read.writes, first));
  EXPECT_EQ(read.whole, whole.size());
  EXPECT_EQ(read.ignored, bytes.size() - whole.size());
}

// Where the third record starts; in it, 0 is its mark, 4 its length, 8 its check, 12 its body.
const std::size_t kThird = Encode(kFirst).size();

INSTANTIATE_TEST_SUITE_P(
    Damaged, RecentWritesDamage,
    ::testing::Values(
        DamageCase{"CutInItsHeader", [](std::string& b) { b.resize(kThird + 6); }},
        DamageCase{"CutInItsBody", [](std::string& b) { b.resize(kThird + 15); }},
        DamageCase{"AByteOfItsBodyChanged", [](std::string& b) { b[kThird + 14] ^= 0x20; }},
        DamageCase{"ALengthPastTheEnd", [](std::string& b) { b[kThird + 7] = '\x7f'; }},
        DamageCase{"NotARecordAtAll", [](std::string& b) { b.replace(kThird, 4, "junk"); }}),
    [](const auto& info) { return std::string(info.param.name); });

// What a killed run left, with its last record torn (a power loss in the middle of an
// append): one line says what was left out, and the torn end is cut off at once, so that a
// write appended after it, while the store is still busy, is found at the next start.
TEST(RecentWrites, ATornEndIsCutOffBeforeAnythingIsAppended) {
  testutil::ScratchDir dir;
  const std::string path = dir.File("prefs.sqlite");
  { SqlitePrefsStore(path, {}).Put("Level", 5); }
  const std::string whole = Encode({{"Level", 7}, {"coin", 99}});
  testutil::WriteBytes(RecentWritesPath(path), whole + Encode({{"Level", 8}}).substr(0, 15));

  sqlite3* other = nullptr;  // another program holding the write lock
  ASSERT_EQ(sqlite3_open(path.c_str(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // 0: as expected, 3: the lines or values were not; killed once the write is appended.
    std::vector<std::string> lines;
    SqlitePrefsStore store(path, [&](const std::string& line) { lines.push_back(line); });
    const bool ok = store.persistent() && lines.size() == 1 &&
                    lines[0].rfind("PREFS: ignored 15 byte(s) at the end of ", 0) == 0 &&
                    store.LoadAll() == Values{{"Level", 7}, {"coin", 99}} &&
                    store.Put("sceneName", std::string("Gameplay")) == PrefWrite::kStored;
    std::_Exit(ok ? 0 : 3);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close_v2(other);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(SqlitePrefsStore(path, {}).LoadAll(),
            (Values{{"Level", 7}, {"coin", 99}, {"sceneName", std::string("Gameplay")}}));
}

// A killed run's writes, made after a damaged store was last opened: they go into the fresh
// store over what could still be read from the damaged one.
TEST(RecentWrites, GoOverWhatADamagedStoreStillHolds) {
  testutil::ScratchDir dir;
  const std::string path = dir.File("prefs.sqlite");
  { SqlitePrefsStore(path, {}).Put("Level", 5); }
  testutil::WriteBytes(path, std::string(3000, 'x'));
  testutil::WriteBytes(RecentWritesPath(path), Encode({{"Level", 7}, {"coin", 99}}));
  std::vector<std::string> lines;
  {
    SqlitePrefsStore store(path, [&](const std::string& line) { lines.push_back(line); });
    ASSERT_TRUE(store.persistent());
    EXPECT_EQ(store.LoadAll(), (Values{{"Level", 7}, {"coin", 99}}));
  }
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_THAT(lines[0], HasSubstr("moved unusable"));
  EXPECT_EQ(SqlitePrefsStore(path, {}).LoadAll(), (Values{{"Level", 7}, {"coin", 99}}));
}

// Writes made in a run killed by a signal, before its worker had any of them in the store.
TEST(RecentWrites, AWriteSurvivesAKillBeforeTheWorkerCommitsIt) {
  testutil::ScratchDir dir;
  const std::string path = dir.File("prefs.sqlite");
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    SqlitePrefsStore store(path, {});
    for (int i = 0; i < 50; ++i) store.Put("Level", i);
    store.Remove("Level");
    store.Put("coin", 12);
    kill(getpid(), SIGKILL);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(SqlitePrefsStore(path, {}).LoadAll(), (Values{{"coin", 12}}));
}

}  // namespace
}  // namespace recent_test
}  // namespace tb
