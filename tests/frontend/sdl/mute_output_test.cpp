// The mute switch as a parent meets it through the toybox program: a tap on the speaker says
// so in the trace and outlives the run, and the window's sound, recorded by SDL's
// file-writing audio driver, is all zero samples while muted, though the game goes on
// playing (and tracing) its sounds. Without a window to open (no offscreen video) the window
// half is skipped.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "cli/run.h"
#include "frontend/sdl/front_end.h"
#include "register_game.h"
#include "support/scoped_env.h"

namespace tb::frontend {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;
using testing::ScopedEnv;

// A folder of the runs' files (prefs, scripts, traces, recorded sound), gone afterwards.
class Runs {
 public:
  explicit Runs(const std::string& name) {
    dir_ = fs::temp_directory_path() / ("toybox-mute-" + std::to_string(::getpid()) + "-" + name);
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    // Mode selection: its speaker and its way back to the menu (a click) are below the
    // banner, and no full-screen ad waits there.
    std::ofstream(dir_ / "mute.json") << R"([{"at": 0.5, "tap": "MuteSwitch"},
                                             {"at": 1.0, "tap": "BackButton"}])";
    std::ofstream(dir_ / "back.json") << R"([{"at": 1.0, "tap": "BackButton"}])";
  }
  ~Runs() { fs::remove_all(dir_); }
  Runs(const Runs&) = delete;
  Runs& operator=(const Runs&) = delete;

  std::string Path(const std::string& name) const { return (dir_ / name).string(); }

  int Run(const std::string& script, const std::string& prefs, const std::string& trace,
          bool window, double seconds) {
    std::vector<std::string> args = {
        "--scene",  "ModeSelection", "--prefs", Path(prefs), "--seconds", std::to_string(seconds),
        "--script", Path(script),    "--trace", Path(trace)};
    if (!window) args.insert(args.begin(), "--headless");
    toybox::cli::Program program;
    program.register_types = toybox::RegisterGame;
    if (window) program.front_end = toybox::frontend::MakeFrontEnd();
    std::ostringstream out, err;
    const int code = toybox::cli::Main(args, program, out, err);
    err_ = err.str();
    return code;
  }

  std::vector<json> Lines(const std::string& trace, const std::string& kind) const {
    std::vector<json> lines;
    std::ifstream in(dir_ / trace);
    for (std::string line; std::getline(in, line);) {
      json j = json::parse(line);
      if (j["kind"] == kind) lines.push_back(j);
    }
    return lines;
  }

  std::string Bytes(const std::string& name) const {
    std::ifstream in(dir_ / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  const std::string& err() const { return err_; }

 private:
  fs::path dir_;
  std::string err_;
};

TEST(MuteOutput, ATapMutesAndTheNextRunStartsMuted) {
  Runs r("headless");
  ASSERT_EQ(r.Run("mute.json", "prefs.db", "tap.jsonl", false, 1.5), 0) << r.err();
  auto mute = r.Lines("tap.jsonl", "mute");
  ASSERT_EQ(mute.size(), 2u);
  EXPECT_EQ(mute[0]["frame"], 0);
  EXPECT_EQ(mute[0]["muted"], false);
  EXPECT_EQ(mute[1]["muted"], true);
  // The way back to the menu still plays (and traces) its click after the tap.
  bool click_after = false;
  for (const json& s : r.Lines("tap.jsonl", "sound")) {
    click_after |= s["source"] == "ButtonClick" && s["frame"] > mute[1]["frame"];
  }
  EXPECT_TRUE(click_after);

  ASSERT_EQ(r.Run("back.json", "prefs.db", "again.jsonl", false, 0.2), 0) << r.err();
  mute = r.Lines("again.jsonl", "mute");
  ASSERT_EQ(mute.size(), 1u);
  EXPECT_EQ(mute[0]["frame"], 0);
  EXPECT_EQ(mute[0]["muted"], true);
}

// Named with the other tests that open a real window (their video and GL drivers keep
// allocations the leak checker would report).
TEST(Window, TheSoundIsAllZeroWhileMuted) {
  Runs r("window");
  ScopedEnv video("SDL_VIDEODRIVER", "offscreen");
  ScopedEnv audio("SDL_AUDIODRIVER", "disk");
  ScopedEnv size("TOYBOX_WINDOW_SIZE", "360x640");
  ASSERT_EQ(r.Run("mute.json", "muted.db", "tap.jsonl", false, 0.8), 0) << r.err();
  struct Case {
    const char* prefs;
    bool muted;
  };
  for (const Case c : {Case{"fresh.db", false}, Case{"muted.db", true}}) {
    SCOPED_TRACE(c.prefs);
    const std::string raw = std::string(c.prefs) + ".raw";
    ScopedEnv file("SDL_DISKAUDIOFILE", r.Path(raw).c_str());
    const int code = r.Run("back.json", c.prefs, "window.jsonl", true, 2.0);
    if (code == 1) GTEST_SKIP() << "no window: " << r.err();
    ASSERT_EQ(code, 0) << r.err();
    ASSERT_EQ(r.Lines("window.jsonl", "mute").at(0)["muted"], c.muted);
    bool clicked = false;
    for (const json& s : r.Lines("window.jsonl", "sound")) clicked |= s["source"] == "ButtonClick";
    EXPECT_TRUE(clicked) << "the click is played either way";
    const std::string bytes = r.Bytes(raw);
    ASSERT_GT(bytes.size(), 48000u) << "a second of sound was recorded";
    const bool silent = bytes.find_first_not_of('\0') == std::string::npos;
    EXPECT_EQ(silent, c.muted);
  }
}

}  // namespace
}  // namespace tb::frontend
