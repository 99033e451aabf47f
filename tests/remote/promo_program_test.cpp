// The whole program with the demo promo site on the loopback interface: the tiles of the
// menus show their pictures and open their entries' addresses; with the site down, offline
// or hostile, the tiles stay hidden and the rest of the run is what it always is.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "cli/run.h"
#include "register_game.h"
#include "remote/tools/promo_site.h"
#include "services/http/image_decoder.h"
#include "support/loopback_server.h"
#include "support/raw_socket_server.h"
#ifdef TOYBOX_TEST_SCREENSHOTS
#include "frontend/sdl/front_end.h"
#include "support/shot_dir.h"
#endif

namespace toybox {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

const std::string kContent = std::string(TOYBOX_SOURCE_DIR) + "/content";

// The demo promo server, in-process: the site of content/promo/ on a free port.
class PromoServer {
 public:
  explicit PromoServer(const std::string& hostile = {}) {
    std::string error;
    if (!site_.Load(kContent + "/promo", hostile, &error)) throw std::runtime_error(error);
    site_.Mount(server_.http());
    server_.Start();
  }
  ~PromoServer() {
    site_.Stop();
    server_.Stop();
  }
  std::string base() const { return server_.Url("/"); }

 private:
  promo::PromoSite site_;
  tb::test::LoopbackServer server_;
};

struct DemoRun {
  int exit_code = -1;
  std::vector<Json> lines;
  std::map<std::string, std::string> shots;  // screenshot file name -> PNG bytes

  std::vector<Json> Of(const std::string& kind) const {
    std::vector<Json> out;
    for (const Json& l : lines) {
      if (l["kind"] == kind) out.push_back(l);
    }
    return out;
  }
  std::vector<std::string> Opened() const {
    std::vector<std::string> out;
    for (const Json& l : Of("url")) out.push_back(l["address"]);
    return out;
  }
  // The lines that do not depend on the web: scenes, prefs, ad calls, sounds (but for button
  // clicks: a tap on a tile clicks only where the tile shows).
  std::vector<std::string> Offline() const {
    std::vector<std::string> out;
    for (const Json& l : lines) {
      const std::string kind = l["kind"];
      if (kind == "sound" && l["source"] == "ButtonClick") continue;
      if (kind == "scene" || kind == "prefs" || kind == "adcall" || kind == "sound") {
        out.push_back(l.dump());
      }
    }
    return out;
  }
};

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

// Plays content/demo/promo.json headless against `base`, in a scratch folder that is gone
// afterwards: the trace and the screenshots are read back first.
DemoRun PlayDemo(const std::string& base, const std::vector<std::string>& extra = {}) {
  static int runs = 0;
  DemoRun run;
  const fs::path dir = fs::temp_directory_path() / ("toybox-promo-" + std::to_string(::getpid()) +
                                                    "-" + std::to_string(++runs));
  fs::create_directories(dir);
  const std::string trace = (dir / "trace.jsonl").string();
  std::vector<std::string> args = {"--headless",
                                   "--seconds",
                                   "26",
                                   "--script",
                                   kContent + "/demo/promo.json",
                                   "--content",
                                   kContent,
                                   "--remote-base",
                                   base,
                                   "--prefs",
                                   "",
                                   "--trace",
                                   trace,
                                   "--shots",
                                   dir.string()};
  args.insert(args.end(), extra.begin(), extra.end());
  cli::Program program;
  program.register_types = RegisterGame;
#ifdef TOYBOX_TEST_SCREENSHOTS
  // The program's own front end: its screenshots show the ads over the game, and the demo's
  // taps go the way a player's do, offered first to the ads on screen.
  program.front_end = toybox::frontend::MakeFrontEnd();
#endif
  std::ostringstream out, err;
  run.exit_code = cli::Main(args, program, out, err);
  std::ifstream in(trace);
  for (std::string line; std::getline(in, line);) run.lines.push_back(Json::parse(line));
  for (const auto& item : fs::directory_iterator(dir)) {
    if (item.path().extension() == ".png") {
      run.shots[item.path().filename().string()] = ReadFile(item.path());
    }
  }
  fs::remove_all(dir);
  return run;
}

// A base address where nothing listens.
std::string DeadBase() {
  int port = 0;
  {
    tb::test::RawSocketServer probe([](int) {});
    port = probe.port();
  }
  return "http://127.0.0.1:" + std::to_string(port) + "/";
}

TEST(PromoProgram, WithTheServerUpTilesShowAndTapsOpenTheirEntries) {
  PromoServer server;
  const DemoRun run = PlayDemo(server.base());
  ASSERT_EQ(run.exit_code, 0);
  // Both taps reach their tiles: the demo taps once the app-open ad has closed, and an ad
  // on screen would have taken the tap instead.
  EXPECT_EQ(run.Opened(),
            (std::vector<std::string>{"https://toybox.example/games/squish-lab",
                                      "market://details?id=com.toybox.bubblegarden"}));
  for (const Json& l : run.Of("ad")) EXPECT_NE(l["step"], "clicked") << l.dump();

  for (const Json& l : run.Of("http")) EXPECT_EQ(l["outcome"], "done") << l.dump();
#ifdef TOYBOX_TEST_SCREENSHOTS
  // The middle tile of the main menu shows the middle of its picture.
  ASSERT_EQ(run.shots.count("promo-main-menu.png"), 1u);
  auto frame = tb::DecodeImage(run.shots.at("promo-main-menu.png"), 4096, 4096);
  auto expected = tb::DecodeImage(ReadFile(kContent + "/promo/squish-lab.png"), 4096, 4096);
  ASSERT_TRUE(frame && expected);
  // The tile is 150 pixels square, centred 525 pixels below the screen's centre.
  const auto at = [](const tb::HttpImage& image, int x, int y) {
    const std::size_t i = (static_cast<std::size_t>(y) * image.width + x) * 4;
    return std::vector<int>(image.rgba.begin() + i, image.rgba.begin() + i + 3);
  };
  const std::vector<int> shown = at(*frame, frame->width / 2, frame->height / 2 + 525);
  const std::vector<int> wanted = at(*expected, expected->width / 2, expected->height / 2);
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(shown[c], wanted[c], 24) << "channel " << c;
  // On mode selection the first tile (100 square, its centre at 450, 1000) wears its yellow
  // "Ad" badge at its top-left corner.
  ASSERT_EQ(run.shots.count("promo-mode-selection.png"), 1u);
  auto modes = tb::DecodeImage(run.shots.at("promo-mode-selection.png"), 4096, 4096);
  ASSERT_TRUE(modes);
  const std::vector<int> badge = at(*modes, 406, 966);
  EXPECT_GT(badge[0], 220);
  EXPECT_GT(badge[1], 170);
  EXPECT_LT(badge[2], 110);
  // With TOYBOX_SHOT_DIR set, the menus' pictures are kept there.
  if (const auto dir = ::tb::testing::ShotDir()) {
    for (const auto& [name, bytes] : run.shots) {
      std::ofstream(fs::path(*dir) / name, std::ios::binary) << bytes;
    }
  }
#endif
}

TEST(PromoProgram, WithTheServerDownOrOfflineTilesStayHiddenAndNothingElseChanges) {
  DemoRun up;
  {
    PromoServer server;
    up = PlayDemo(server.base());
  }
  const DemoRun down = PlayDemo(DeadBase());
  PromoServer untouched;
  const DemoRun offline = PlayDemo(untouched.base(), {"--offline"});
  for (const DemoRun* run : {&down, &offline}) {
    ASSERT_EQ(run->exit_code, 0);
    EXPECT_TRUE(run->Opened().empty()) << "a tap on a hidden tile opens nothing";
    EXPECT_FALSE(run->Of("http").empty());
    for (const Json& l : run->Of("http")) EXPECT_EQ(l["outcome"], "network error") << l.dump();
    EXPECT_EQ(run->Offline(), up.Offline());
  }
}

TEST(PromoProgram, AHostileServerShowsNoTileAndTheRunGoesOn) {
  for (const std::string kind : {"mix", "drip", "huge", "404", "badimage", "loop"}) {
    SCOPED_TRACE(kind);
    PromoServer server(kind);
    const DemoRun run = PlayDemo(server.base());
    ASSERT_EQ(run.exit_code, 0);
    EXPECT_TRUE(run.Opened().empty());
    EXPECT_EQ(run.Of("scene").back()["name"], "ModeSelection") << "the run went on to its end";
    // No picture gets through; a text may (an HTML page with status 200), but it is no
    // address a tap would open, and no tile shows to be tapped.
    for (const Json& l : run.Of("http")) {
      if (l["address"].get<std::string>().ends_with(".png")) {
        EXPECT_NE(l["outcome"], "done") << l.dump();
      }
    }
  }
}

}  // namespace
}  // namespace toybox

namespace toybox {
namespace {

// The web build's page reads the promo files from another origin when pointed at the demo
// server: every reply, a missing file's too, says any origin may read it.
TEST(PromoServer, RepliesMayBeReadFromAPageOfAnotherOrigin) {
  PromoServer server;
  httplib::Client client(server.base().substr(0, server.base().size() - 1));
  for (const char* path :
       {"/promo/bubble-garden.txt", "/promo/bubble-garden.png", "/promo/none.txt"}) {
    auto reply = client.Get(path);
    ASSERT_TRUE(reply) << path;
    EXPECT_EQ(reply->get_header_value("Access-Control-Allow-Origin"), "*") << path;
    EXPECT_EQ(reply->get_header_value("Cross-Origin-Resource-Policy"), "cross-origin") << path;
  }
}

}  // namespace
}  // namespace toybox
