// A store shared with other programs: one holding its write lock for a while (a backup, a
// database viewer), and a second copy of the game on the same file.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "services/prefs/prefs_file_reader.h"
#include "services/prefs/scratch_dir.h"
#include "services/prefs/sqlite_prefs_store.h"

namespace tb {
namespace sharing_test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;
using Values = std::map<std::string, PrefValue, std::less<>>;
using namespace std::chrono_literals;

// Another program's connection holding the file's write lock until Release.
class LockHolder {
 public:
  explicit LockHolder(const std::string& path) {
    EXPECT_EQ(sqlite3_open(path.c_str(), &db_), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK)
        << sqlite3_errmsg(db_);
  }
  ~LockHolder() {
    Release();
    sqlite3_close_v2(db_);
  }
  void Release() {
    if (held_) sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
    held_ = false;
  }

 private:
  sqlite3* db_ = nullptr;
  bool held_ = true;
};

Values Stored(const std::string& path) {
  return SqlitePrefsStore(path, {}).LoadAll();
}

// The lock is held for 0.8 s while the game writes a frame's worth of values 48 times:
// every write is kept at once (the recent-writes file needs no lock), nothing waits long on
// the game's thread, and every value written is in the file after.
TEST(SqlitePrefsSharing, WritesDuringABusySpellAreAllStoredOnceItIsFree) {
  testutil::ScratchDir dir;
  const std::string path = dir.File("prefs.sqlite");
  std::vector<std::string> lines;
  Values written;
  {
    SqlitePrefsStore store(path, [&](const std::string& line) { lines.push_back(line); });
    ASSERT_TRUE(store.persistent());
    store.Put("Level", 1);
    written["Level"] = 1;
    std::vector<PrefWrite> answers;
    auto longest = 0us;
    {
      LockHolder other(path);
      const auto until = std::chrono::steady_clock::now() + 800ms;
      for (int frame = 0; std::chrono::steady_clock::now() < until; ++frame) {
        const auto start = std::chrono::steady_clock::now();
        const std::string key = "k" + std::to_string(frame % 7);
        answers.push_back(store.Put(key, frame));
        answers.push_back(store.Put("Level", frame + 2));
        if (frame % 5 == 0) answers.push_back(store.Remove(key));
        longest = std::max(longest, std::chrono::duration_cast<std::chrono::microseconds>(
                                        std::chrono::steady_clock::now() - start));
        written[key] = frame;
        written["Level"] = frame + 2;
        if (frame % 5 == 0) written.erase(key);
        store.Settle();
        std::this_thread::sleep_for(16ms);
      }
      EXPECT_EQ(store.mode(), SqlitePrefsStore::Mode::kFile);
    }
    for (PrefWrite w : answers) EXPECT_EQ(w, PrefWrite::kStored);
    EXPECT_LT(longest, 100ms);  // no waiting for the lock, let alone the whole spell
    store.WaitForSync();
    EXPECT_EQ(store.Put("after", 1), PrefWrite::kStored);
    written["after"] = 1;
  }
  EXPECT_EQ(Stored(path), written);
  ASSERT_EQ(lines.size(), 2u) << lines.back();
  EXPECT_THAT(lines[0], HasSubstr("is busy"));
  EXPECT_THAT(lines[1], StartsWith("PREFS: stored "));
}

// Quitting while the file is busy waits for it, but only so long; what could not be
// committed is named, and stays in the recent-writes file for the next start.
TEST(SqlitePrefsSharing, QuittingWhileBusyWaitsABoundedTimeAndLosesNothing) {
  testutil::ScratchDir dir;
  const std::string path = dir.File("prefs.sqlite");
  { SqlitePrefsStore seed(path, {}); }
  for (const bool frees_in_time : {true, false}) {
    SCOPED_TRACE(frees_in_time);
    std::vector<std::string> lines;
    LockHolder other(path);
    auto store = std::make_unique<SqlitePrefsStore>(
        path, [&](const std::string& line) { lines.push_back(line); },
        SqlitePrefsStore::Options{.read_only = false, .on_open = {}, .quit_wait_ms = 300});
    EXPECT_EQ(store->Put("Level", frees_in_time ? 3 : 4), PrefWrite::kStored);
    std::thread release([&] {
      std::this_thread::sleep_for(frees_in_time ? 100ms : 600ms);
      other.Release();
    });
    const auto start = std::chrono::steady_clock::now();
    store.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
    release.join();
    EXPECT_EQ(Stored(path).at("Level"), PrefValue(frees_in_time ? 3 : 4));
    if (frees_in_time) {
      for (const std::string& line : lines) EXPECT_THAT(line, Not(HasSubstr("could not")));
    } else {
      ASSERT_FALSE(lines.empty());
      EXPECT_THAT(lines.back(), HasSubstr("could not store 1 value(s) (\"Level\")"));
      EXPECT_THAT(lines.back(), HasSubstr("go in at the next start"));
    }
  }
}

// Two copies of the game on one file, in every order of start and quit: the first holds it,
// the second plays with what was saved and writes nothing, so the stored level never goes
// down, however far either copy plays.
TEST(SqlitePrefsSharing, ASecondCopyNeverWritesOverTheFirst) {
  testutil::ScratchDir dir;
  const std::string path = dir.File("prefs.sqlite");
  { SqlitePrefsStore(path, {}).Put("Level", 5); }
  std::vector<std::string> lines;
  auto older = std::make_unique<SqlitePrefsStore>(path, SqlitePrefsStore::Log{});
  auto newer = std::make_unique<SqlitePrefsStore>(
      path, [&](const std::string& line) { lines.push_back(line); });
  EXPECT_EQ(older->trouble(), PrefsTrouble::kNone);
  EXPECT_TRUE(newer->second_copy());
  EXPECT_EQ(newer->trouble(), PrefsTrouble::kOtherCopy);
  EXPECT_EQ(newer->LoadAll(), (Values{{"Level", 5}}));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_THAT(lines[0], HasSubstr("in use by another copy of the game"));

  // The newer copy wins two levels, then the older one wins one.
  EXPECT_EQ(newer->Put("Level", 6), PrefWrite::kRunOnly);
  EXPECT_EQ(newer->Put("Level", 7), PrefWrite::kRunOnly);
  EXPECT_EQ(Stored(path).at("Level"), PrefValue(5));
  EXPECT_EQ(older->Put("Level", 6), PrefWrite::kStored);
  EXPECT_EQ(Stored(path).at("Level"), PrefValue(6));

  // Either may quit first; a copy started after the older one quits holds the file, and the
  // one still playing read-only stays so.
  older.reset();
  SqlitePrefsStore third(path, {});
  EXPECT_FALSE(third.second_copy());
  EXPECT_EQ(third.LoadAll(), (Values{{"Level", 6}}));
  EXPECT_EQ(newer->Put("Level", 8), PrefWrite::kRunOnly);
  newer.reset();
  EXPECT_EQ(third.Put("Level", 7), PrefWrite::kStored);
  EXPECT_EQ(Stored(path).at("Level"), PrefValue(7));
}

// A second copy reads the values saved so far while the first one writes on and its worker
// commits and empties the recent writes underneath: every read holds at least every write
// the first copy had finished before the read began.
TEST(SqlitePrefsSharing, ASecondCopyReadsEveryWriteFinishedBeforeIt) {
  testutil::ScratchDir dir;
  const std::string path = dir.File("prefs.sqlite");
  SqlitePrefsStore first(path, {});
  std::atomic<int> finished{0};
  std::atomic<bool> done{false};
  std::thread game([&] {
    for (int level = 1; level <= 3000; ++level) {
      first.Put("Level", level);
      finished = level;
      if (level % 100 == 0) first.Sync();
      std::this_thread::sleep_for(50us);
    }
    done = true;
  });
  int reads = 0;
  while (!done) {
    const int before = finished;
    const PrefsFileRead read = ReadPrefsFile(path);
    ASSERT_EQ(read.outcome, PrefsFileRead::Outcome::kRead) << read.reason;
    const auto it = read.values.find("Level");
    const int seen = it == read.values.end() ? 0 : std::get<std::int32_t>(it->second);
    ASSERT_GE(seen, before) << "read " << reads;
    ++reads;
  }
  game.join();
  EXPECT_GT(reads, 10);
}

}  // namespace
}  // namespace sharing_test
}  // namespace tb
