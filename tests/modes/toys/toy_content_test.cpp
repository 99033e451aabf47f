// The toy scenes, templates, art and demo scripts are written by content/tools/gen_toys.py;
// the committed files must be what the tool writes now.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

std::string Read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(ToyContent, CommittedFilesMatchTheGenerator) {
  if (std::system("python3 --version > /dev/null 2>&1") != 0) GTEST_SKIP() << "no python3";
  const fs::path content = fs::path(TOYBOX_SOURCE_DIR) / "content";
  const fs::path out =
      fs::temp_directory_path() /
      ("toybox-toys-" + std::to_string(::getpid()));  // apart from other checkouts' runs
  fs::remove_all(out);
  fs::create_directories(out);
  const std::string cmd =
      "python3 '" + (content / "tools" / "gen_toys.py").string() + "' --out '" + out.string() + "'";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  int files = 0;
  for (const auto& e : fs::recursive_directory_iterator(out)) {
    if (!e.is_regular_file()) continue;
    const fs::path rel = fs::relative(e.path(), out);
    EXPECT_EQ(Read(e.path()), Read(content / rel))
        << rel << " is stale: run python3 content/tools/gen_toys.py";
    ++files;
  }
  EXPECT_GT(files, 0);
  fs::remove_all(out);
}

}  // namespace
