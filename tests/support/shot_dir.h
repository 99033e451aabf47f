// The folder a test writes its pictures to when a developer asks for them with
// TOYBOX_SHOT_DIR. Unset or empty means none: an empty value must not send the pictures
// into whatever folder the tests happen to run in.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

namespace tb::testing {

inline std::optional<std::string> ShotDir() {
  const char* dir = std::getenv("TOYBOX_SHOT_DIR");
  if (!dir || !*dir) return std::nullopt;
  return std::string(dir);
}

}  // namespace tb::testing
