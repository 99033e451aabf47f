/*
 * Runs DefaultPrefsPath against a table of XDG_DATA_HOME and HOME values, setting both before each
 * call.
 */
#include "services/prefs/prefs_path.h"

#include <gtest/gtest.h>

#include <string>

#include "support/scoped_env.h"

namespace tb {
namespace {

using testing::ScopedEnv;

TEST(DefaultPrefsPath, FollowsTheDataHomeRules) {
  struct Case {
    // Null means unset; null, empty and relative values all fall back to HOME, so "relative/data"
    // with "/home/p" gives a path under /home/p/.local/share.
    const char* xdg;
    const char* home;
    const char* expected;
  } cases[] = {
      {"/data", "/home/p", "/data/toybox/prefs.sqlite"},
      {nullptr, "/home/p", "/home/p/.local/share/toybox/prefs.sqlite"},
      {"", "/home/p", "/home/p/.local/share/toybox/prefs.sqlite"},
      {"relative/data", "/home/p", "/home/p/.local/share/toybox/prefs.sqlite"},
      {nullptr, nullptr, ""},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    // Null is swapped for text first, since appending a null pointer to a std::string is
    // undefined.
    SCOPED_TRACE(std::string("XDG_DATA_HOME=") + (c.xdg ? c.xdg : "(unset)") +
                 " HOME=" + (c.home ? c.home : "(unset)"));
    ScopedEnv xdg("XDG_DATA_HOME", c.xdg);
    ScopedEnv home("HOME", c.home);
    EXPECT_EQ(DefaultPrefsPath(), c.expected);
  }
}

}  // namespace
}  // namespace tb
