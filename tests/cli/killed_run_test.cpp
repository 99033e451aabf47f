// A scripted run killed (SIGKILL) at seeded moments, then reopened: no preference whose
// "prefs" trace line reached the file is lost, no analytics event whose "event" line did, and
// neither file is damaged. Runs are deterministic (fixed step, fixed seed, offline), so an
// unkilled run of the same script says what every write was.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>
#include <variant>
#include <vector>

#include "cli/run.h"
#include "register_game.h"
#include "services/prefs/scratch_dir.h"
#include "services/prefs/sqlite_prefs_store.h"

namespace toybox::cli {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;
using Values = std::map<std::string, tb::PrefValue, std::less<>>;

// The menus, back (an interstitial owed), and on to trading: scene changes, loading hand-offs,
// the ad layer's events and pauses under the app-open ad and the interstitial. Then a stream
// of trading progress writes, several a frame. The times follow the content's (the loading bar,
// the ads' lengths): a step that finds no object fails the run, and the test says so.
std::string Workload() {
  json steps = json::array();
  auto call = [&steps](double at, const char* component, const char* command) {
    steps.push_back({{"at", at}, {"call", {{"component", component}, {"command", command}}}});
  };
  call(8.0, "mainMenu", "playBtn");
  call(19.5, "ModeManager", "back");
  call(21.0, "mainMenu", "playBtn");
  call(33.0, "ModeManager", "tradingMode");
  for (int i = 0; i < 240; ++i) {
    const double at = 41.0 + i / 60.0;
    steps.push_back(
        {{"at", at},
         {"call", {{"component", "gamemanager"}, {"command", "setcoin"}, {"args", {i}}}}});
    steps.push_back(
        {{"at", at},
         {"call", {{"component", "gamemanager"}, {"command", "setLevel"}, {"args", {i % 7}}}}});
  }
  return steps.dump();
}

struct TraceSeen {
  std::vector<json> prefs;          // "prefs" lines, in order
  std::vector<std::string> events;  // "event" names, in order
};

// The whole lines of a trace file (a kill may leave half a line at the end).
TraceSeen ReadTrace(const std::string& path) {
  TraceSeen run;
  std::istringstream in(tb::testutil::ReadBytes(path));
  for (std::string line; std::getline(in, line);) {
    if (in.eof()) break;  // no newline after it: cut off
    const json j = json::parse(line);
    if (j["kind"] == "prefs") run.prefs.push_back(j);
    if (j["kind"] == "event") run.events.push_back(j["name"]);
  }
  return run;
}

void Apply(Values& values, const json& line) {
  const std::string key = line["key"];
  if (line["op"] == "delete") {
    values.erase(key);
  } else if (line["value"].is_number_integer()) {
    values[key] = line["value"].get<std::int32_t>();
  } else {
    values[key] = line["value"].get<std::string>();
  }
}

std::vector<std::string> EventRows(const std::string& path, std::string* integrity) {
  std::vector<std::string> names;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    *integrity = "cannot open";
    sqlite3_close_v2(db);
    return names;
  }
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &st, nullptr);
  if (sqlite3_step(st) == SQLITE_ROW)
    *integrity = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
  sqlite3_finalize(st);
  if (sqlite3_prepare_v2(db, "SELECT name FROM events ORDER BY rowid", -1, &st, nullptr) ==
      SQLITE_OK)
    while (sqlite3_step(st) == SQLITE_ROW)
      names.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
  sqlite3_finalize(st);
  sqlite3_close_v2(db);
  return names;
}

// A loopback address where nothing listens: the cross-promotion requests fail at once and
// alike in every run, while the ad sandbox, online, fills ads.
std::string RefusingBase() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  bind(fd, reinterpret_cast<sockaddr*>(&address), size);
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
  close(fd);
  return "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port));
}

std::uintmax_t BytesIn(const fs::path& path) {
  std::error_code ec;
  const std::uintmax_t size = fs::file_size(path, ec);
  return ec ? 0 : size;
}

class KilledRun : public ::testing::Test {
 protected:
  std::vector<std::string> Args(const fs::path& folder) const {
    // A coarse step keeps the run short (the menus' bars fill in game time) and puts several
    // writes in each frame.
    return {"--headless",
            "--step",
            "0.05",
            "--seconds",
            "46",
            "--seed",
            "7",
            "--remote-base",
            remote_,
            "--script",
            script_,
            "--prefs",
            (folder / "prefs.sqlite").string(),
            "--trace",
            (folder / "trace.jsonl").string()};
  }
  static int RunMain(const std::vector<std::string>& args) {
    std::ostringstream out, err;
    Program program;
    program.register_types = RegisterGame;
    return Main(args, program, out, err);
  }

  tb::testutil::ScratchDir dir_;
  std::string script_ = dir_.File("script.json");
  std::string remote_ = RefusingBase();
};

TEST_F(KilledRun, LosesNothingItsTraceShowsAndDamagesNoFile) {
  tb::testutil::WriteBytes(script_, Workload());
  const fs::path whole = dir_.path() / "whole";
  fs::create_directory(whole);
  ASSERT_EQ(RunMain(Args(whole)), kExitOk);
  const std::string whole_trace = (whole / "trace.jsonl").string();
  const TraceSeen reference = ReadTrace(whole_trace);
  ASSERT_GT(reference.prefs.size(), 480u);
  ASSERT_GT(reference.events.size(), 10u);

  // A moment is a point in the trace, by its size (so kills land all along the run however
  // fast the machine), and then a few microseconds more, into whatever the run is doing.
  std::mt19937 random(20261224);
  std::uniform_int_distribution<std::uintmax_t> byte_at(1, BytesIn(whole_trace));
  std::uniform_int_distribution<int> extra_us(0, 400);
  struct Victim {
    std::uintmax_t bytes;  // killed once its trace has this many bytes
    int extra_us;          // ... and this much later
    fs::path folder;
    pid_t pid = -1;
    bool over = false;
  };
  std::vector<Victim> victims;
  for (int round = 0; round < 6; ++round) {
    Victim v{byte_at(random), extra_us(random), dir_.path() / ("killed" + std::to_string(round))};
    fs::create_directory(v.folder);
    const auto args = Args(v.folder);
    v.pid = fork();
    ASSERT_GE(v.pid, 0);
    if (v.pid == 0) _exit(RunMain(args));
    victims.push_back(std::move(v));
  }
  // They run side by side; each is killed at its own moment.
  for (std::size_t left = victims.size(); left > 0;
       std::this_thread::sleep_for(std::chrono::microseconds(50))) {
    for (Victim& v : victims) {
      if (v.over) continue;
      int status = 0;
      const bool ended = waitpid(v.pid, &status, WNOHANG) == v.pid;
      if (!ended && BytesIn(v.folder / "trace.jsonl") < v.bytes) continue;
      if (!ended) {
        std::this_thread::sleep_for(std::chrono::microseconds(v.extra_us));
        kill(v.pid, SIGKILL);
        waitpid(v.pid, &status, 0);
      }
      v.over = true;
      --left;
    }
  }

  for (const Victim& v : victims) {
    SCOPED_TRACE("killed at trace byte " + std::to_string(v.bytes) + " + " +
                 std::to_string(v.extra_us) + " us");
    const fs::path& folder = v.folder;
    const TraceSeen seen = ReadTrace((folder / "trace.jsonl").string());

    // Every write the trace tells of is in the store, and whatever more the store has is
    // the writes that came next, in order: a prefix of the whole run's writes.
    ASSERT_LE(seen.prefs.size(), reference.prefs.size());
    for (std::size_t i = 0; i < seen.prefs.size(); ++i)
      ASSERT_EQ(seen.prefs[i].dump(), reference.prefs[i].dump()) << "runs differ at write " << i;
    std::vector<std::string> lines;
    Values stored;
    {
      tb::SqlitePrefsStore store((folder / "prefs.sqlite").string(),
                                 [&](const std::string& line) { lines.push_back(line); });
      EXPECT_TRUE(store.persistent());
      stored = store.LoadAll();
    }
    EXPECT_TRUE(lines.empty()) << lines.front();
    Values replay;
    for (std::size_t i = 0; i < seen.prefs.size(); ++i) Apply(replay, reference.prefs[i]);
    std::optional<std::size_t> matches;
    for (std::size_t m = seen.prefs.size();; ++m) {
      if (replay == stored) {
        matches = m;
        break;
      }
      if (m == reference.prefs.size()) break;
      Apply(replay, reference.prefs[m]);
    }
    EXPECT_TRUE(matches) << "the store is not the state after any write from #" << seen.prefs.size()
                         << " on";

    const std::string events_path = (folder / "analytics.sqlite").string();
    if (!fs::exists(events_path)) {
      EXPECT_TRUE(seen.events.empty());
      continue;
    }
    std::string integrity;
    const auto rows = EventRows(events_path, &integrity);
    EXPECT_EQ(integrity, "ok");
    EXPECT_GE(rows.size(), seen.events.size());
    ASSERT_LE(rows.size(), reference.events.size());
    for (std::size_t i = 0; i < rows.size(); ++i) ASSERT_EQ(rows[i], reference.events[i]) << i;
  }
}

}  // namespace
}  // namespace toybox::cli
