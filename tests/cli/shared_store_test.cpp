// The saved preferences of a run shared with other programs, as the player meets them: a
// second copy of the game on the same store, and another program holding the store's write
// lock while the game writes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cli/options.h"
#include "frontend/render/progress_notice.h"
#include "frontend/render/scene_renderer.h"
#include "register_game.h"
#include "runtime/script.h"
#include "runtime/session.h"
#include "services/prefs/scratch_dir.h"
#include "services/prefs/sqlite_prefs_store.h"

namespace toybox::cli {
namespace shared_store_test {
namespace {

using json = nlohmann::json;
using runtime::Session;
using ::testing::HasSubstr;
using namespace std::chrono_literals;

struct Copy {
  std::ostringstream out, err;
  std::unique_ptr<Session> session;

  explicit Copy(const std::string& prefs) {
    const std::vector<std::string> args = {"--headless", "--prefs",   prefs,     "--scene",
                                           "Gameplay",   "--offline", "--trace", "-"};
    ParseResult parsed = ParseOptions(args, Defaults::FromEnvironment());
    Session::Setup setup;
    setup.register_types = RegisterGame;
    setup.out = &out;
    setup.err = &err;
    std::string error;
    session = Session::Open(*parsed.options, {}, setup, &error);
    EXPECT_TRUE(session) << error;
    session->Start();
    Frames(3);
  }
  void Frames(int n) {
    std::string error;
    for (int i = 0; i < n; ++i) ASSERT_TRUE(session->Frame(1.0 / 60.0, &error)) << error;
  }
  // The next-level button of pop-it's level-complete panel: a level won.
  void WinALevel() {
    std::string error;
    auto steps = runtime::ParseScript(
        R"([{"at": 0, "call": {"component": "GameManager", "command": "nextLevel"}}])", &error);
    ASSERT_TRUE(steps) << error;
    session->Queue(std::move(*steps));
    Frames(3);
  }
  std::vector<json> Lines(const std::string& kind) const {
    std::vector<json> lines;
    std::istringstream in(out.str());
    for (std::string line; std::getline(in, line);) {
      json j = json::parse(line);
      if (j["kind"] == kind) lines.push_back(std::move(j));
    }
    return lines;
  }
  // Whether the notice's frame shows where it is drawn.
  tb::frontend::SceneRenderer renderer;  // one for the run, as a window has
  bool ShowsNotice() {
    tb::frontend::Framebuffer frame(session->world().screen().width,
                                    session->world().screen().height);
    renderer.Draw(session->world(), frame);
    const tb::frontend::PixelRect r =
        tb::frontend::ProgressNotice::Rect(frame.width(), frame.height());
    // The notice's yellow edge along its top.
    int yellow = 0;
    const std::vector<std::uint8_t> rgba = frame.ToRgba(1);
    for (int x = r.x0 + 8; x < r.x1 - 8; ++x) {
      const std::uint8_t* p = &rgba[(static_cast<std::size_t>(r.y0 + 1) * frame.width() + x) * 4];
      yellow += p[0] > 230 && p[1] > 180 && p[1] < 230 && p[2] < 100;
    }
    return yellow > (r.x1 - r.x0) * 3 / 4;
  }
};

std::int32_t StoredLevel(const std::string& path) {
  const auto values = tb::SqlitePrefsStore(path, {}).LoadAll();
  const auto it = values.find("Level");
  return it == values.end() ? 0 : std::get<std::int32_t>(it->second);
}

// An older copy left in the background, a newer one that wins two levels, then the older one
// wins one: the stored level never goes down, and the newer copy says, in pictures and in
// its log, that its progress is not being saved.
TEST(SharedStore, ASecondCopyPlaysWithoutWritingAndSaysSo) {
  tb::testutil::ScratchDir dir;
  const std::string path = dir.File("prefs.sqlite");
  { tb::SqlitePrefsStore(path, {}).Put("Level", 3); }
  auto older = std::make_unique<Copy>(path);
  auto newer = std::make_unique<Copy>(path);
  EXPECT_FALSE(older->ShowsNotice());
  EXPECT_TRUE(newer->ShowsNotice());
  EXPECT_THAT(newer->err.str(), HasSubstr("in use by another copy of the game"));

  newer->WinALevel();
  newer->WinALevel();
  EXPECT_EQ(StoredLevel(path), 3);
  int levels = 0;
  for (const json& line : newer->Lines("prefs")) {
    if (line["key"] != "Level") continue;
    EXPECT_EQ(line["stored"], "run only") << line;
    ++levels;
  }
  EXPECT_EQ(levels, 2);
  older->WinALevel();
  EXPECT_EQ(StoredLevel(path), 4);
  // Gone after a while, however long the copy plays on.
  newer->Frames(static_cast<int>(tb::frontend::ProgressNotice::kShownFor * 60) + 1);
  EXPECT_FALSE(newer->ShowsNotice());

  newer.reset();
  EXPECT_EQ(StoredLevel(path), 4);
  older.reset();
  EXPECT_EQ(StoredLevel(path), 4);
}

// Another program holds the write lock for 0.8 s while the game plays on and wins levels:
// every write the trace shows is kept at once (it waits in the recent-writes file, which
// needs no lock), the log says the file was busy and when it was stored, and every write is
// in the store at the end.
TEST(SharedStore, ABusySpellLosesNoTracedWrite) {
  tb::testutil::ScratchDir dir;
  const std::string path = dir.File("prefs.sqlite");
  auto run = std::make_unique<Copy>(path);
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  const auto until = std::chrono::steady_clock::now() + 800ms;
  while (std::chrono::steady_clock::now() < until) {
    run->WinALevel();
    std::this_thread::sleep_for(16ms);
  }
  sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close_v2(other);
  run->WinALevel();
  // The worker tries again every few tens of milliseconds of real time.
  for (int i = 0; i < 500 && run->err.str().find("kept while") == std::string::npos; ++i) {
    run->Frames(1);
    std::this_thread::sleep_for(10ms);
  }
  const auto lines = run->Lines("prefs");
  EXPECT_THAT(run->err.str(), HasSubstr("is busy (another program holds it)"));
  EXPECT_THAT(run->err.str(), HasSubstr("value(s) kept while"));
  run.reset();

  std::map<std::string, json> last;
  for (const json& line : lines) {
    EXPECT_FALSE(line.contains("stored")) << line;
    last[line["key"]] = line.contains("value") ? line["value"] : json();
  }
  EXPECT_GT(last.size(), 0u);
  const auto stored = tb::SqlitePrefsStore(path, {}).LoadAll();
  for (const auto& [key, value] : last) {
    SCOPED_TRACE(key);
    const auto it = stored.find(key);
    if (value.is_null()) {
      EXPECT_EQ(it, stored.end());
      continue;
    }
    ASSERT_NE(it, stored.end());
    if (value.is_number()) {
      EXPECT_EQ(std::get<std::int32_t>(it->second), value.get<std::int32_t>());
    } else {
      EXPECT_EQ(std::get<std::string>(it->second), value.get<std::string>());
    }
  }
  EXPECT_GT(std::get<std::int32_t>(stored.at("Level")), 10);
}

}  // namespace
}  // namespace shared_store_test
}  // namespace toybox::cli
