// Addresses leave the game through SDL only when they are web or store addresses, and then
// as one argument to the desktop's opener. A fake xdg-open first on PATH records what it got.
#include "frontend/sdl/sdl_system.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace tb::frontend {
namespace {

class FakeOpener : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() / ("toybox-opener-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
    log_ = dir_ / "opened.txt";
    const auto opener = dir_ / "xdg-open";
    std::ofstream(opener) << "#!/bin/sh\nprintf '%s\\n' \"$#:$1\" >> '" << log_.string() << "'\n";
    std::filesystem::permissions(opener, std::filesystem::perms::owner_all);
    const char* path = std::getenv("PATH");
    old_path_ = path ? path : "";
    setenv("PATH", (dir_.string() + ":" + old_path_).c_str(), 1);
  }
  void TearDown() override {
    setenv("PATH", old_path_.c_str(), 1);
    std::filesystem::remove_all(dir_);
  }
  // What the opener was handed, once `lines` lines are there, in sorted order: each opener
  // runs in a child process of its own, so two links opened one after the other may be
  // written in either order.
  std::string Opened(int lines) {
    for (int i = 0; i < 200; ++i) {
      std::ifstream in(log_);
      std::vector<std::string> got;
      for (std::string line; std::getline(in, line);) got.push_back(line + "\n");
      if (static_cast<int>(got.size()) >= lines) {
        std::sort(got.begin(), got.end());
        std::string text;
        for (const std::string& line : got) text += line;
        return text;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return "";
  }
  std::filesystem::path dir_, log_;
  std::string old_path_;
};

TEST_F(FakeOpener, OnlyWebAndStoreAddressesAreHandedOnWhole) {
  HeadlessSystem settings;
  SdlSystem system(settings);
  EXPECT_FALSE(system.OpenUrl("file:///etc/passwd"));
  EXPECT_FALSE(system.OpenUrl("javascript:alert(1)"));
  EXPECT_FALSE(system.OpenUrl("https://example.com/a b"));  // spaces never belong in one
  EXPECT_TRUE(system.OpenUrl("https://example.com/a?b=1;$(touch${IFS}x)&c='d'"));
  EXPECT_TRUE(system.OpenUrl("market://details?id=com.toybox.fidget"));
  EXPECT_EQ(Opened(2),
            "1:https://example.com/a?b=1;$(touch${IFS}x)&c='d'\n"
            "1:market://details?id=com.toybox.fidget\n");
  EXPECT_FALSE(std::filesystem::exists("x"));
}

TEST(SdlSystem, ReachabilityIsTheSessionsSetting) {
  HeadlessSystem settings;
  SdlSystem system(settings);
  EXPECT_TRUE(system.InternetReachable());
  settings.online = false;
  EXPECT_FALSE(system.InternetReachable());
}

}  // namespace
}  // namespace tb::frontend
