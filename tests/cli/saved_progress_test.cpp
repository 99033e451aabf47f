// A run's saved progress and trace as the player and outside tools meet them: a store the
// game may not write still plays its progress, the trace keeps up with every frame, and the
// saved preferences are synced at scene changes and pauses.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "cli/options.h"
#include "engine/ui.h"
#include "register_game.h"
#include "runtime/script.h"
#include "runtime/session.h"
#include "services/prefs/scratch_dir.h"
#include "services/prefs/sqlite_prefs_store.h"
#include "support/unprivileged.h"

namespace toybox::cli {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;
using runtime::Script;
using runtime::Session;
using ::testing::HasSubstr;

std::unique_ptr<Session> OpenSession(std::vector<std::string> args, const std::string& script,
                                     std::ostream& out, std::ostream& err, std::string* error) {
  ParseResult parsed = ParseOptions(args, Defaults::FromEnvironment());
  if (!parsed.options) {
    *error = parsed.error;
    return nullptr;
  }
  Script steps;
  if (!script.empty()) {
    auto loaded = runtime::ParseScript(script, error);
    if (!loaded) return nullptr;
    steps = std::move(*loaded);
  }
  Session::Setup setup;
  setup.register_types = RegisterGame;
  setup.out = &out;
  setup.err = &err;
  return Session::Open(*parsed.options, std::move(steps), setup, error);
}

std::map<std::string, std::string> Snapshot(const fs::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::directory_iterator(folder))
    files[entry.path().filename().string()] = tb::testutil::ReadBytes(entry.path().string());
  return files;
}

std::vector<std::string> LinesWith(const std::string& text, const std::string& part) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (line.find(part) != std::string::npos) lines.push_back(line);
  return lines;
}

TEST(SavedProgress, AReadOnlyStoreHoldingLevel7PlaysLevel7AndIsLeftAsItWas) {
  tb::testutil::ScratchDir dir;
  fs::permissions(dir.path(), fs::perms(0755));
  if (const std::string why = tb::testutil::UnprivilegedCannotReach(dir.path()); !why.empty())
    GTEST_SKIP() << why << "; set TMPDIR to a folder every user can reach to run this test";
  // The game's content, copied where the unprivileged user can read it: the checkout may be
  // in a private folder.
  const fs::path content = dir.path() / "content";
  fs::copy(fs::path(TOYBOX_SOURCE_DIR) / "content", content, fs::copy_options::recursive);
  for (const auto& entry : fs::recursive_directory_iterator(content))
    fs::permissions(entry, entry.is_directory() ? fs::perms(0755) : fs::perms(0644));
  const fs::path home = dir.path() / "home";
  fs::create_directory(home);
  const std::string path = (home / "p.sqlite").string();
  {
    tb::SqlitePrefsStore store(path, {});
    store.Put("Level", 7);
    store.Put("coin", 99);
    store.Put("level", 3);
  }
  // Root's folder is read-only to the unprivileged child; run as somebody else, the mode is.
  if (!tb::testutil::RunningAsRoot()) fs::permissions(home, fs::perms(0555));
  const auto before = Snapshot(home);

  const auto run = tb::testutil::RunUnprivileged([&] {
    std::ostringstream out, err;
    std::string error;
    auto session = OpenSession(
        {"--headless", "--prefs", path, "--scene", "Gameplay", "--content", content.string()}, "",
        out, err, &error);
    if (!session) throw std::runtime_error("the session did not open: " + error);
    if (!session->Start(&error)) throw std::runtime_error("the session did not start: " + error);
    for (int i = 0; i < 3; ++i) {
      if (!session->Frame(1.0 / 60.0, &error)) throw std::runtime_error("a frame failed: " + error);
    }
    std::string shown;
    for (tb::Text* text : session->world().FindObjectsOfType<tb::Text>())
      if (text->text.rfind("Level No ", 0) == 0) shown = text->text;
    return json{{"shown", shown}, {"warnings", LinesWith(err.str(), "PREFS: ")}}.dump();
  });
  fs::permissions(home, fs::perms(0755));
  ASSERT_TRUE(run.ok) << run.output;
  const json report = json::parse(run.output);
  EXPECT_EQ(report["shown"], "Level No 7") << run.output;
  ASSERT_EQ(report["warnings"].size(), 1u) << run.output;
  EXPECT_THAT(report["warnings"][0].get<std::string>(), HasSubstr("cannot write " + path));
  EXPECT_EQ(Snapshot(home), before);
}

// A frame's trace lines are in the file when the frame ends, so a run killed at any moment
// leaves every finished frame behind.
TEST(SavedProgress, TheTraceFileHasEveryFinishedFrame) {
  tb::testutil::ScratchDir dir;
  const std::string trace = dir.File("trace.jsonl");
  std::ostringstream out, err;
  std::string error;
  auto session =
      OpenSession({"--headless", "--trace", trace, "--trace-frames"}, "", out, err, &error);
  ASSERT_TRUE(session) << error;
  session->Start();
  for (int frame = 1; frame <= 3; ++frame) {
    ASSERT_TRUE(session->Frame(1.0 / 60.0, &error)) << error;
    const std::string text = tb::testutil::ReadBytes(trace);
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n');
    const auto frames = LinesWith(text, "\"kind\":\"frame\"");
    ASSERT_EQ(frames.size(), static_cast<std::size_t>(frame));
    EXPECT_EQ(json::parse(frames.back())["frame"], frame);
  }
}

// Standard output: each line goes out as it is written (a pipe sees it at once).
TEST(SavedProgress, ATraceOnStandardOutputIsFlushedEveryLine) {
  struct RecordingBuf : std::stringbuf {
    std::size_t flushed = 0;  // bytes written when last flushed
    int sync() override {
      flushed = str().size();
      return 0;
    }
  } buf;
  std::ostream out(&buf);
  std::ostringstream err;
  std::string error;
  auto session = OpenSession({"--headless", "--trace", "-"}, "", out, err, &error);
  ASSERT_TRUE(session) << error;
  session->Start();  // the "scene" line, outside any frame
  ASSERT_GT(buf.str().size(), 0u);
  EXPECT_EQ(buf.flushed, buf.str().size());
}

// The file alone, without its write-ahead log: what a sync has put there.
std::map<std::string, int> FileAlone(const std::string& path) {
  std::map<std::string, int> out;
  sqlite3* db = nullptr;
  const std::string uri = "file://" + path + "?immutable=1";
  if (sqlite3_open_v2(uri.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr) ==
      SQLITE_OK) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT key, value FROM prefs", -1, &stmt, nullptr) == SQLITE_OK)
      while (sqlite3_step(stmt) == SQLITE_ROW)
        out[reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0))] =
            sqlite3_column_int(stmt, 1);
    sqlite3_finalize(stmt);
  }
  sqlite3_close_v2(db);
  return out;
}

// The sync runs on the store's worker: wait a while for it to land.
bool FileAloneGets(const std::string& path, const std::string& key) {
  for (int i = 0; i < 500; ++i) {
    if (FileAlone(path).count(key) > 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

TEST(SavedProgress, PreferencesAreSyncedAtSceneChangesAndPauses) {
  struct Case {
    const char* name;
    const char* command;  // of the main menu, at 0.1 s
    const char* key;      // the preference it writes
    bool pause;           // the window is minimised afterwards (else the command changes scene)
  } cases[] = {
      {"scene change", "playBtn", "sceneName", false},
      {"window minimised", "removeAds", "removeads", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tb::testutil::ScratchDir dir;
    const std::string path = dir.File("prefs.sqlite");
    const std::string script = std::string(R"([{"at": 0.1, "call": {"component": "mainMenu", )") +
                               R"("command": ")" + c.command + R"("}}])";
    std::ostringstream out, err;
    std::string error;
    auto session = OpenSession({"--headless", "--prefs", path, "--scene", "MainMenu", "--offline"},
                               script, out, err, &error);
    ASSERT_TRUE(session) << error;
    session->Start();
    for (int i = 0; i < 12; ++i) ASSERT_TRUE(session->Frame(1.0 / 60.0, &error)) << error;
    if (c.pause) {
      EXPECT_EQ(FileAlone(path).count(c.key), 0u);  // committed, not yet synced
      session->OnPause();
    }
    EXPECT_TRUE(FileAloneGets(path, c.key));
  }
}

// The app-open ad covers the main menu on arrival: the game pauses, and what it saved just
// before is synced with no scene change.
TEST(SavedProgress, PreferencesAreSyncedWhenAFullScreenAdPausesTheGame) {
  tb::testutil::ScratchDir dir;
  const std::string path = dir.File("prefs.sqlite");
  std::ostringstream out, err;
  std::string error;
  auto session = OpenSession({"--headless", "--prefs", path}, "", out, err, &error);
  ASSERT_TRUE(session) << error;
  session->Start();
  tb::World& world = session->world();
  for (int i = 0; i < 900 && world.active_scene_name() != "MainMenu"; ++i)
    ASSERT_TRUE(session->Frame(1.0 / 60.0, &error)) << error;
  ASSERT_EQ(world.active_scene_name(), "MainMenu");
  ASSERT_FALSE(world.paused());
  world.prefs().SetInt("removeads", 1);  // as the menu's remove-ads button does
  EXPECT_EQ(FileAlone(path).count("removeads"), 0u);
  const std::uint64_t loads = world.scene_loads();
  for (int i = 0; i < 60 && !world.paused(); ++i)
    ASSERT_TRUE(session->Frame(1.0 / 60.0, &error)) << error;
  ASSERT_TRUE(world.paused());
  EXPECT_EQ(world.scene_loads(), loads);
  EXPECT_TRUE(FileAloneGets(path, "removeads"));
}

}  // namespace
}  // namespace toybox::cli
