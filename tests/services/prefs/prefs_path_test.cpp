/*
 * Checks DefaultPrefsPath against a table of XDG_DATA_HOME and HOME values, setting both through
 * scoped overrides that are undone before the next row. An absolute XDG_DATA_HOME wins; an unset,
 * empty or relative one gives way to HOME, and when both are unset or both empty the answer is an
 * empty path.
 */
#include "services/prefs/prefs_path.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace tb {
namespace {

// Sets an environment variable for one test and puts the old value back afterwards.
class EnvOverride {
 public:
  EnvOverride(const char* name, const char* value) : name_(name) {
    // Copied at once, since the setenv or unsetenv below may invalidate what getenv returned. old_
    // stays disengaged for an unset variable, which keeps unset apart from empty on restore.
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  ~EnvOverride() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }
  EnvOverride(const EnvOverride&) = delete;
  EnvOverride& operator=(const EnvOverride&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(DefaultPrefsPath, FollowsTheDataHomeRules) {
  struct Case {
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
    SCOPED_TRACE(std::string("XDG_DATA_HOME=") + (c.xdg ? c.xdg : "(unset)") +
                 " HOME=" + (c.home ? c.home : "(unset)"));
    EnvOverride xdg("XDG_DATA_HOME", c.xdg);
    EnvOverride home("HOME", c.home);
    EXPECT_EQ(DefaultPrefsPath(), c.expected);
  }
}

}  // namespace
}  // namespace tb
