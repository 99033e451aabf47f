// The toybox program against hostile or clumsy input, end to end: whatever it is given, it
// either runs or stops with exit code 2 and one line on stderr, and it never changes a file
// it was given to read.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "cli/run.h"
#include "engine/world.h"
#include "frontend/render/scene_renderer.h"
#include "register_game.h"

namespace toybox::cli {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps the bytes as they are on disk, so two results can be compared for equality. A
// file that cannot be opened reads as empty text.
std::string Slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Text nested `depth` levels deep: "[[[...]]]".
std::string Nested(int depth, const std::string& open = "[", const std::string& close = "]") {
  // The innermost value is a 0, so a depth of 2 gives [[0]] and a depth of 0 gives a bare 0.
  std::string text;
  for (int i = 0; i < depth; ++i) text += open;
  text += "0";
  for (int i = 0; i < depth; ++i) text += close;
  return text;
}

// Scene objects nested `depth` deep, each the only child of the one before.
std::string NestedObjects(int depth) {
  // A depth of 1 gives one object with an empty child list. Each closing "]}" ends a child list
  // and its object, and the last one ends the outer list and the document.
  std::string text = R"({"objects": [)";
  for (int i = 0; i < depth; ++i) text += R"({"name": "o", "children": [)";
  for (int i = 0; i < depth; ++i) text += "]}";
  return text + "]}";
}

class HostileInput : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("toybox-hostile-" + std::to_string(::getpid()) + "-" +
            std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    // The process id in the name can come round again, so a folder left by an earlier process is
    // cleared first.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    // A content root of the test's own (tests run side by side), which cases may break.
    content_ = dir_ / "content";
    fs::copy(fs::path(TOYBOX_SOURCE_DIR) / "content", content_, fs::copy_options::recursive);
    // A store holding progress, made by a run of the game itself.
    Write("script.json",
          R"([{"at": 0.1, "call": {"component": "mainMenu", "command": "playBtn"}}])");
    Write("ads.json", R"({"seed": 3})");
    // The scripted call at 0.1 s falls well inside the 0.5 s run. A failed assertion in SetUp
    // makes GoogleTest skip the test body, so no case runs without its store.
    ASSERT_EQ(
        Run({"--headless", "--scene", "MainMenu", "--seconds", "0.5", "--prefs", Path("p.sqlite"),
             "--script", Path("script.json"), "--content", content_.string()}),
        kExitOk)
        << err_.str();
    ASSERT_TRUE(fs::exists(dir_ / "p.sqlite"));
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  void Write(const std::string& name, const std::string& text) const {
    std::ofstream(dir_ / name, std::ios::binary) << text;
  }
  int Run(std::vector<std::string> args) {
    err_.str("");
    out_.str("");
    Program program;
    program.register_types = RegisterGame;
    // The software raster writes the script's screenshots, as the program's front end does.
    program.front_end.screenshot = [](tb::World& world, const std::string& path,
                                      std::string* error) {
      tb::frontend::SceneRenderer renderer;
      return tb::frontend::WriteScreenshot(world, renderer, path, error);
    };
    return Main(args, program, out_, err_);
  }
  // Every file the runs may read, with its bytes.
  std::map<fs::path, std::string> Inputs() const {
    std::map<fs::path, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(dir_)) {
      if (entry.is_regular_file()) files[entry.path()] = Slurp(entry.path());
    }
    return files;
  }
  // The run exits 2 with exactly one line, free of control characters, that holds `says`.
  void ExpectRefused(const std::vector<std::string>& args, const std::string& says) {
    const auto before = Inputs();
    EXPECT_EQ(Run(args), kExitBadInput);
    const std::string err = err_.str();
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_TRUE(std::none_of(err.begin(), err.end() - 1, [](unsigned char c) {
      return c < 0x20 || c == 0x7f;
    })) << err;
    EXPECT_NE(err.find(says), std::string::npos) << err;
    EXPECT_EQ(Inputs(), before) << "an input changed";
  }
  std::vector<std::string> Headless(std::vector<std::string> more) const {
    std::vector<std::string> args = {"--headless", "--frames", "3", "--content", content_.string()};
    args.insert(args.end(), more.begin(), more.end());
    return args;
  }

  fs::path dir_;
  fs::path content_;
  std::ostringstream out_;
  std::ostringstream err_;
};

TEST_F(HostileInput, TheTraceNeverOverwritesAnInput) {
  fs::create_symlink(dir_ / "p.sqlite", dir_ / "link.sqlite");
  // A hard link has no target to resolve: its path stays different, and only the identity of the
  // file shows that it is the script.
  fs::create_hard_link(dir_ / "script.json", dir_ / "hard.json");
  const std::string scene = (content_ / "scenes" / "loading.json").string();
  struct Case {
    const char* name;
    std::vector<std::string> args;
    const char* says;
  } cases[] = {
      {"the prefs store", {"--prefs", Path("p.sqlite"), "--trace", Path("p.sqlite")}, "--prefs"},
      {"the store by another spelling",
       {"--prefs", Path("p.sqlite"), "--trace", Path("./sub/../p.sqlite")},
       "--prefs"},
      {"the store through a link",
       {"--prefs", Path("p.sqlite"), "--trace", Path("link.sqlite")},
       "--prefs"},
      {"the store's write-ahead log",
       {"--prefs", Path("p.sqlite"), "--trace", Path("p.sqlite-wal")},
       "--prefs"},
      {"a store not made yet",
       {"--prefs", Path("new.sqlite"), "--trace", Path("new.sqlite")},
       "--prefs"},
      {"the script", {"--script", Path("script.json"), "--trace", Path("script.json")}, "--script"},
      {"the script by a hard link",
       {"--script", Path("script.json"), "--trace", Path("hard.json")},
       "--script"},
      {"the ad settings", {"--ads", Path("ads.json"), "--trace", Path("ads.json")}, "--ads"},
      {"a content file", {"--trace", scene}, "content file"},
  };
  // The spelling "./sub/../p.sqlite" leads to the store only if `sub` exists. Folders are not part
  // of what Inputs compares.
  fs::create_directories(dir_ / "sub");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = c.args;
    // Cases about other inputs get an explicit --prefs, so they do not fall back on the program's
    // default.
    if (std::find(args.begin(), args.end(), "--prefs") == args.end()) {
      args.insert(args.end(), {"--prefs", ""});
    }
    ExpectRefused(Headless(args), c.says);
  }
  // The refusal has to come before the store or the trace is opened, as opening either would
  // create this file.
  EXPECT_FALSE(fs::exists(dir_ / "new.sqlite"));
}

TEST_F(HostileInput, ScreenshotsNeverOverwriteAnInput) {
  Write("shoot.json", R"([{"at": 0, "screenshot": ")" + Path("p.sqlite") + R"("}])");
  ExpectRefused(Headless({"--prefs", Path("p.sqlite"), "--script", Path("shoot.json")}), "--prefs");
  // A relative path is under the shots folder.
  Write("shoot-here.json", R"([{"at": 0, "screenshot": "shoot-here.json"}])");
  // With the test folder as the shots folder, the relative name leads to the script that asks for
  // the screenshot.
  ExpectRefused(
      Headless({"--prefs", "", "--shots", dir_.string(), "--script", Path("shoot-here.json")}),
      "--script");
}

// The stores a run writes (the prefs store, the analytics store and outbox beside it) are
// outputs too: never over one of the run's inputs, never over each other by the trace.
TEST_F(HostileInput, TheStoresNeverOverwriteAnInputNorTheTraceAStore) {
  const std::string build = (content_ / "build.json").string();
  fs::create_directories(dir_ / "beside");
  Write("beside/analytics.sqlite", "");
  fs::copy_file(dir_ / "script.json", dir_ / "analytics.sqlite",
                fs::copy_options::overwrite_existing);
  struct Case {
    const char* name;
    std::vector<std::string> args;
    const char* says;
  } cases[] = {
      {"the prefs store on a content file", {"--prefs", build}, "content file"},
      {"the prefs store on the script",
       {"--prefs", Path("script.json"), "--script", Path("script.json")},
       "the --script"},
      {"the prefs store on the ad settings",
       {"--prefs", Path("ads.json"), "--ads", Path("ads.json")},
       "the --ads settings"},
      {"the analytics store beside it on the script",
       {"--prefs", Path("p.sqlite"), "--script", Path("analytics.sqlite")},
       "the --script"},
      {"the trace on the analytics store",
       {"--prefs", Path("beside/p.sqlite"), "--trace", Path("beside/analytics.sqlite")},
       "the analytics store"},
      {"the trace on the lock file",
       {"--prefs", Path("p.sqlite"), "--trace", Path("p.sqlite-lock")},
       "lock file"},
      {"the trace on the recent-writes file",
       {"--prefs", Path("p.sqlite"), "--trace", Path("p.sqlite-recent")},
       "recent-writes file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectRefused(Headless(c.args), c.says);
  }
  EXPECT_FALSE(fs::exists(dir_ / "beside" / "p.sqlite"));
}

// A named pipe (or any other file that is not a plain file) given for a file is refused at
// once rather than waited on for ever.
TEST_F(HostileInput, PipesAndDevicesAreRefusedForEveryFileOption) {
  ASSERT_EQ(::mkfifo(Path("pipe").c_str(), 0600), 0);
  struct Case {
    const char* name;
    std::vector<std::string> args;
    const char* says;
  } cases[] = {
      {"the ad settings", {"--ads", Path("pipe"), "--prefs", ""}, "--ads"},
      {"the script", {"--script", Path("pipe"), "--prefs", ""}, "not a regular file"},
      {"the trace", {"--trace", Path("pipe"), "--prefs", ""}, "--trace"},
      {"the trace as a device", {"--trace", "/dev/null", "--prefs", ""}, "--trace"},
      {"the prefs store", {"--prefs", Path("pipe")}, "--prefs"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectRefused(Headless(c.args), c.says);
  }
  // The store's write-ahead log as a pipe.
  fs::remove(dir_ / "p.sqlite-wal");
  ASSERT_EQ(::mkfifo(Path("p.sqlite-wal").c_str(), 0600), 0);
  ExpectRefused(Headless({"--prefs", Path("p.sqlite")}), "companion file of the --prefs store");
}

// A script's relative screenshot path stays in the --shots folder, and a screenshot that
// cannot be written stops the run: exit 2, one line, no half picture left.
TEST_F(HostileInput, ScreenshotsStayInTheirFolderAndAFailedOneStopsTheRun) {
  fs::create_directories(dir_ / "shots");
  for (const char* path : {"../escaped.png", "a/../../escaped.png", "./../escaped.png"}) {
    SCOPED_TRACE(path);
    Write("escape.json", std::string(R"([{"at": 0, "screenshot": ")") + path + R"("}])");
    ExpectRefused(
        Headless({"--prefs", "", "--shots", Path("shots"), "--script", Path("escape.json")}),
        "--shots folder");
  }
  EXPECT_FALSE(fs::exists(dir_ / "escaped.png"));
  Write("inside.json", R"([{"at": 0, "screenshot": "a/../inside.png"}])");
  EXPECT_EQ(
      Run(Headless({"--prefs", "", "--shots", Path("shots"), "--script", Path("inside.json")})),
      kExitOk)
      << err_.str();
  EXPECT_TRUE(fs::exists(dir_ / "shots" / "inside.png"));

  // A disk that fills up: a child limited to files of 2,000 bytes, which a screenshot is not.
  Write("shot.json", R"([{"at": 0, "screenshot": "full.png"}])");
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit {
      2000, 2000
    };
    ::setrlimit(RLIMIT_FSIZE, &limit);
    const int code =
        Run(Headless({"--prefs", "", "--shots", Path("shots"), "--script", Path("shot.json")}));
    const std::string err = err_.str();
    const bool one_line =
        std::count(err.begin(), err.end(), '\n') == 1 && err.find("full.png") != std::string::npos;
    ::_exit(code == kExitBadInput && one_line && !fs::exists(dir_ / "shots" / "full.png") ? 0 : 1);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST_F(HostileInput, BadNumbersNestingAndFoldersExitTwoWithOneLine) {
  fs::create_directories(dir_ / "folder.json");
  // 1e400 is well-formed JSON but lies beyond the largest double, about 1.8e308.
  Write("huge.json", R"([{"at": 1e400, "key": "A"}])");
  Write("deep-args.json",
        R"([{"at": 0, "call": {"component": "mainMenu", "command": "playBtn", "args": )" +
            Nested(200'000) + "}}]");
  // One level more than the 32 that the message names, so this pins the limit itself, while the
  // 200,000 levels above test that extreme depth ends in a message and not in a crash.
  Write("args33.json",
        R"([{"at": 0, "call": {"component": "mainMenu", "command": "playBtn", "args": )" +
            Nested(33) + "}}]");
  struct Case {
    const char* name;
    std::vector<std::string> args;
    const char* says;
  } cases[] = {
      {"a number beyond double in a script", {"--script", Path("huge.json")}, "out of range"},
      {"a folder as the script", {"--script", Path("folder.json")}, "folder"},
      {"a folder as the ad settings", {"--ads", Path("folder.json")}, "folder"},
      {"a script argument nested 200,000 deep", {"--script", Path("deep-args.json")}, "nested"},
      {"a script argument nested 33 deep", {"--script", Path("args33.json")}, "32 levels"},
      {"a step far too small", {"--step", "1e-50"}, "--step"},
      {"a step of two seconds", {"--step", "2"}, "--step"},
      {"a run of a year", {"--seconds", "31536000"}, "--seconds"},
      {"a billion frames", {"--frames", "1000000000"}, "--frames"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = c.args;
    // The store with progress goes along in each case, so the comparison in ExpectRefused also
    // proves that it was left alone.
    args.insert(args.end(), {"--prefs", Path("p.sqlite")});
    ExpectRefused(Headless(args), c.says);
  }
  // Each bound alone allows it, but not both at once: 864 million frames.
  ExpectRefused({"--headless", "--seconds", "86400", "--step", "0.0001", "--prefs", ""}, "frames");
}

TEST_F(HostileInput, BrokenContentExitsTwoWithOneLine) {
  const fs::path scene = content_ / "scenes" / "loading.json";
  // The nesting sits in a component's field value and not in the object tree, so it is a different
  // route to great depth than NestedObjects takes.
  const std::string deep_value =
      R"({"objects": [{"name": "Bar", "components": [{"type": "Image", "fields": {"fillAmount": )" +
      Nested(200'000) + "}}]}]}";
  // The depth of 65 is one past the 64 levels in its message. 1e39 fits a double but exceeds the
  // largest float, about 3.4e38. The escapes in the last key decode to a real escape character and
  // a newline, and the message must spell them out as visible text to stay on one line.
  struct Case {
    const char* name;
    std::string text;
    const char* says;
  } cases[] = {
      {"objects nested 10,000 deep", NestedObjects(10'000), "nested"},
      {"objects nested 65 deep", NestedObjects(65), "64 levels"},
      {"a field value nested 200,000 deep", deep_value, "nested"},
      {"a number beyond a float", R"({"objects": [{"name": "Bar", "position": [1e39, 0, 0]}]})",
       "position"},
      {"a key that drives the terminal", R"({"objects": [{"name": "Bar", "\u001b[2J\n": 1}]})",
       "\\x1b[2J\\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // run reads it. It replaces the text of the case before, and the snapshot in ExpectRefused is
    // taken afterwards, with the broken scene in it.
    std::ofstream(scene, std::ios::binary) << c.text;
    // Scene files are read when first needed: start on the broken one.
    ExpectRefused(Headless({"--prefs", Path("p.sqlite"), "--scene", "loading"}), c.says);
  }
}

}  // namespace
}  // namespace toybox::cli
