/*
 * Builds the preferences path from the environment alone; no folder is checked or created here.
 */
#include "services/prefs/prefs_path.h"

#include <cstdlib>
#include <string_view>

namespace tb {

std::string DefaultPrefsPath() {
  constexpr std::string_view kTail = "/toybox/prefs.sqlite";
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && xdg[0] == '/')
    return std::string(xdg) + std::string(kTail);
  // An empty HOME would otherwise give "/.local/share/toybox/prefs.sqlite", a path under the
  // filesystem root.
  if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0')
    return std::string(home) + "/.local/share" + std::string(kTail);
  return {};
}

}  // namespace tb
