// A store this process may read but not write: the player's progress is played with and left
// exactly as it was, with one warning; a disk that fills up mid-run does the same from then on.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sqlite3.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "services/prefs/scratch_dir.h"
#include "services/prefs/sqlite_prefs_store.h"
#include "support/unprivileged.h"

namespace tb {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using json = nlohmann::json;
using Values = std::map<std::string, PrefValue, std::less<>>;

// Level 7, 99 coins and trading level 3: what the player must not lose.
const Values kProgress = {
    {"Level", 7}, {"coin", 99}, {"level", 3}, {"sceneName", std::string("Gameplay")}};

json ToJson(const Values& values) {
  json out = json::object();
  for (const auto& [key, value] : values) std::visit([&](const auto& v) { out[key] = v; }, value);
  return out;
}

// Every file in `folder` with its bytes: what "untouched" is checked against.
std::map<std::string, std::string> Snapshot(const fs::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::directory_iterator(folder))
    files[entry.path().filename().string()] = testutil::ReadBytes(entry.path().string());
  return files;
}

// Writes `values` to a fresh store at `path`. With `leave_log` the writer dies without
// closing, as after a kill: the values are in its recent-writes file or its write-ahead log,
// not yet in the file.
void Seed(const std::string& path, const Values& values, bool leave_log) {
  if (!leave_log) {
    SqlitePrefsStore store(path, {});
    for (const auto& [key, value] : values) store.Put(key, value);
    return;
  }
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    SqlitePrefsStore store(path, {});
    for (const auto& [key, value] : values) store.Put(key, value);
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  std::error_code ec;
  ASSERT_GT(fs::file_size(path + "-recent", ec) + fs::file_size(path + "-wal"), 32u);
}

// Opens the store, plays a little with it and answers what it saw.
std::string PlayWith(const std::string& path, SqlitePrefsStore::Options options) {
  json report;
  std::vector<std::string> lines;
  {
    SqlitePrefsStore store(
        path, [&](const std::string& line) { lines.push_back(line); }, std::move(options));
    report["read_only"] = store.mode() == SqlitePrefsStore::Mode::kReadOnly;
    report["loaded"] = ToJson(store.LoadAll());
    store.Put("Level", 8);
    store.Put("Tutorial", 2);
    store.Remove("coin");
    store.Sync();
    store.WaitForSync();
    report["after"] = ToJson(store.LoadAll());
  }
  report["lines"] = lines;
  return report.dump();
}

const json kAfterPlay = ToJson(
    Values{{"Level", 8}, {"Tutorial", 2}, {"level", 3}, {"sceneName", std::string("Gameplay")}});

void ExpectPlayedReadOnly(const json& report, const std::string& path) {
  EXPECT_TRUE(report["read_only"].get<bool>());
  EXPECT_EQ(report["loaded"], ToJson(kProgress));
  EXPECT_EQ(report["after"], kAfterPlay);
  const auto lines = report["lines"].get<std::vector<std::string>>();
  ASSERT_EQ(lines.size(), 1u) << report.dump();
  EXPECT_THAT(lines[0], StartsWith("PREFS: cannot write " + path + " ("));
  EXPECT_THAT(lines[0], HasSubstr("changes are kept for this run only"));
}

struct ReadOnlyCase {
  const char* name;
  bool folder_writable;  // else only the file is out of reach
  bool leave_log;        // the last writer was killed: the values are in its log
  bool drop_index;       // ... and the log's index file is gone
};

class ReadOnlyStore : public ::testing::TestWithParam<ReadOnlyCase> {};

TEST_P(ReadOnlyStore, IsPlayedWithAndLeftExactlyAsItWas) {
  const ReadOnlyCase& c = GetParam();
  testutil::ScratchDir dir;
  fs::permissions(dir.path(), fs::perms(0755));
  if (const std::string why = testutil::UnprivilegedCannotReach(dir.path()); !why.empty())
    GTEST_SKIP() << why;
  const fs::path home = dir.path() / "home";
  fs::create_directory(home);
  const std::string path = (home / "prefs.sqlite").string();
  Seed(path, kProgress, c.leave_log);
  if (c.drop_index) fs::remove(path + "-shm");

  // As root the seeded files belong to root: another owner's to the child. Run as somebody
  // else, the modes say the same.
  if (c.folder_writable && testutil::RunningAsRoot()) {
    ASSERT_EQ(chown(home.c_str(), testutil::kUnprivilegedUid, testutil::kUnprivilegedGid), 0);
  }
  if (!testutil::RunningAsRoot()) {
    for (const auto& entry : fs::directory_iterator(home)) fs::permissions(entry, fs::perms(0444));
    if (!c.folder_writable) fs::permissions(home, fs::perms(0555));
  }
  const auto before = Snapshot(home);

  const auto run = testutil::RunUnprivileged([&] { return PlayWith(path, {}); });
  ASSERT_TRUE(run.ok) << run.output;
  ExpectPlayedReadOnly(json::parse(run.output), path);
  EXPECT_EQ(Snapshot(home), before);

  fs::permissions(home, fs::perms(0755));
  SqlitePrefsStore again(path, {});
  EXPECT_EQ(again.LoadAll(), kProgress);
}

INSTANTIATE_TEST_SUITE_P(
    Unwritable, ReadOnlyStore,
    ::testing::Values(ReadOnlyCase{"AnotherOwnersFile", true, false, false},
                      ReadOnlyCase{"ReadOnlyFolder", false, false, false},
                      ReadOnlyCase{"ReadOnlyFolderAfterAKill", false, true, false},
                      ReadOnlyCase{"ReadOnlyFolderWithoutTheLogIndex", false, true, true}),
    [](const auto& info) { return std::string(info.param.name); });

// SQLite's read-only flag, as the store is asked to open it: the same outcome, in-process.
TEST(SqlitePrefsStore, OpenedReadOnlyKeepsChangesInMemory) {
  testutil::ScratchDir dir;
  const std::string path = dir.File("prefs.sqlite");
  Seed(path, kProgress, false);
  const auto before = Snapshot(dir.path());
  ExpectPlayedReadOnly(json::parse(PlayWith(path, {.read_only = true, .on_open = {}})), path);
  EXPECT_EQ(Snapshot(dir.path()), before);
}

// A read-only file that is not a store cannot be moved aside either: memory, and one line.
TEST(SqlitePrefsStore, AnUnwritableFileThatIsNotAStoreIsLeftAlone) {
  testutil::ScratchDir dir;
  const std::string path = dir.File("prefs.sqlite");
  testutil::WriteBytes(path, std::string(5000, 'x'));
  fs::permissions(dir.path(), fs::perms(0555));
  if (const std::string why = testutil::UnprivilegedCannotReach(dir.path()); !why.empty()) {
    fs::permissions(dir.path(), fs::perms(0700));
    GTEST_SKIP() << why;
  }
  const auto before = Snapshot(dir.path());
  const auto run = testutil::RunUnprivileged([&] {
    std::vector<std::string> lines;
    SqlitePrefsStore store(path, [&](const std::string& line) { lines.push_back(line); });
    store.Put("Level", 2);
    return json{{"memory", store.mode() == SqlitePrefsStore::Mode::kMemory},
                {"values", ToJson(store.LoadAll())},
                {"lines", lines}}
        .dump();
  });
  fs::permissions(dir.path(), fs::perms(0700));
  ASSERT_TRUE(run.ok) << run.output;
  const json report = json::parse(run.output);
  EXPECT_TRUE(report["memory"].get<bool>());
  EXPECT_EQ(report["values"], ToJson(Values{{"Level", 2}}));
  EXPECT_EQ(report["lines"].size(), 1u) << run.output;
  EXPECT_EQ(Snapshot(dir.path()), before);
}

// The file stops taking writes mid-run (a page limit stands in for a full disk): one warning
// once the worker finds it, the values stay with the game, later changes are for the run
// only, and every write the game was told is kept goes in at the next start.
TEST(SqlitePrefsStore, AFullDiskKeepsLaterChangesInMemoryWithOneWarning) {
  testutil::ScratchDir dir;
  const std::string path = dir.File("prefs.sqlite");
  Seed(path, kProgress, false);
  std::vector<std::string> lines;
  Values expected = kProgress;
  {
    SqlitePrefsStore store(path, [&](const std::string& line) { lines.push_back(line); },
                           {.read_only = false, .on_open = [](sqlite3* db) {
                              sqlite3_exec(db, "PRAGMA max_page_count = 2", nullptr, nullptr,
                                           nullptr);
                            }});
    ASSERT_TRUE(store.persistent());
    EXPECT_EQ(store.LoadAll(), kProgress);
    // Long keys fill the one page of rows quickly.
    for (int i = 0; i < 60; ++i) {
      const std::string key = "skin" + std::to_string(i) + std::string(100, 'k');
      store.Put(key, i);
      expected[key] = i;
    }
    store.Remove("coin");
    expected.erase("coin");
    store.Sync();  // a scene change: still no second line
    store.WaitForSync();
    EXPECT_EQ(store.mode(), SqlitePrefsStore::Mode::kReadOnly);
    EXPECT_EQ(store.Put("after", 1), PrefWrite::kRunOnly);
    EXPECT_EQ(store.LoadAll(), [&] {
      Values all = expected;
      all["after"] = 1;
      return all;
    }());
  }
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_THAT(lines[0], StartsWith("PREFS: cannot save \"skin"));
  EXPECT_THAT(lines[0], HasSubstr("full"));

  // On disk, once it can take them: every write before the failure showed, nothing after.
  EXPECT_EQ(SqlitePrefsStore(path, {}).LoadAll(), expected);
}

// Fills the disk at `folder` to the last byte.
void FillDisk(const std::string& folder) {
  std::ofstream fill(folder + "/filler", std::ios::binary);
  const std::string block(4096, 'f');
  while (fill.write(block.data(), static_cast<std::streamsize>(block.size()))) {
  }
}

// Runs `play` in a child process with a private mount namespace and a 256 KiB disk mounted at
// `mount_point` holding `store_bytes` as prefs.sqlite; `play` answers whether all went as it
// should (and says why not on stderr). Skips the test when no namespace can be had.
void OnASmallDisk(const std::string& mount_point, const std::string& store_bytes,
                  const std::function<bool(const std::string& path)>& play) {
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // 0: passed, 1: failed (report on stderr), 77: no namespace to be had
    if (unshare(CLONE_NEWNS) != 0 ||
        mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("tmpfs", mount_point.c_str(), "tmpfs", 0, "size=256k") != 0)
      _exit(77);
    const std::string path = mount_point + "/prefs.sqlite";
    testutil::WriteBytes(path, store_bytes);
    _exit(play(path) ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "no private mount namespace for a small disk";
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

class SmallDisk : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::permissions(dir_.path(), fs::perms(0755));
    const std::string seeded = dir_.File("seeded.sqlite");
    Seed(seeded, kProgress, false);
    store_bytes_ = testutil::ReadBytes(seeded);
    mount_point_ = dir_.File("disk");
    fs::create_directory(mount_point_);
  }
  testutil::ScratchDir dir_;
  std::string store_bytes_;
  std::string mount_point_;
};

// A disk that is full when the game starts, on a real (small) file system: what is there is
// loaded, one warning, and nothing on the disk changes. Needs a private mount namespace.
TEST_F(SmallDisk, FullAtStartLoadsWhatIsThere) {
  OnASmallDisk(mount_point_, store_bytes_, [&](const std::string& path) {
    FillDisk(mount_point_);
    const auto before = Snapshot(mount_point_);
    const json report = json::parse(PlayWith(path, {}));
    const bool same = Snapshot(mount_point_) == before;
    const auto lines = report["lines"].get<std::vector<std::string>>();
    const bool ok = report["read_only"].get<bool>() && report["loaded"] == ToJson(kProgress) &&
                    report["after"] == kAfterPlay && lines.size() == 1 && same;
    if (!ok) std::fprintf(stderr, "%s same=%d\n", report.dump().c_str(), same);
    return ok;
  });
}

// The disk fills up mid-run, on a real (small) file system: from the write that finds it full
// on, changes are for the run only, with one warning; every write the game was told is kept
// is there at the next start that has room.
TEST_F(SmallDisk, FillingUpMidRunKeepsEveryWriteBeforeIt) {
  OnASmallDisk(mount_point_, store_bytes_, [&](const std::string& path) {
    std::vector<std::string> lines;
    Values kept = kProgress, played = kProgress;
    bool filled = false;
    {
      SqlitePrefsStore store(path, [&](const std::string& line) { lines.push_back(line); });
      if (!store.persistent()) return false;
      // Full but for two pages.
      FillDisk(mount_point_);
      fs::resize_file(mount_point_ + "/filler", fs::file_size(mount_point_ + "/filler") - 8192);
      for (int i = 0; i < 5000 && store.persistent(); ++i) {
        const std::string key = "skin" + std::to_string(i);
        const std::string value(200, static_cast<char>('a' + i % 26));
        const PrefWrite write = store.Put(key, value);
        played[key] = value;
        if (write == PrefWrite::kStored) kept[key] = value;
        filled = write == PrefWrite::kRunOnly;
        store.Settle();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
      if (store.LoadAll() != played) {
        std::fprintf(stderr, "the game lost a value it played with\n");
        return false;
      }
    }
    fs::remove(mount_point_ + "/filler");
    const Values stored = SqlitePrefsStore(path, {}).LoadAll();
    const bool ok = lines.size() == 1 && lines[0].rfind("PREFS: cannot save \"skin", 0) == 0 &&
                    stored == kept && kept.size() > kProgress.size();
    if (!ok)
      std::fprintf(stderr, "filled=%d lines=%s kept=%zu stored=%zu\n", filled,
                   json(lines).dump().c_str(), kept.size(), stored.size());
    return ok;
  });
}

}  // namespace
}  // namespace tb
