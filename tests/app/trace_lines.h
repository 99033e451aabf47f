// Reading a test world's kept trace.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/world.h"

namespace toybox::testing {

using Line = nlohmann::ordered_json;

inline std::vector<Line> LinesOf(tb::World& world, const std::string& kind) {
  std::vector<Line> out;
  for (const auto& l : world.trace().lines()) {
    if (l["kind"] == kind) out.push_back(l);
  }
  return out;
}

// Names of the scenes loaded, in order.
inline std::vector<std::string> ScenesLoaded(tb::World& world) {
  std::vector<std::string> out;
  for (const auto& l : LinesOf(world, "scene")) out.push_back(l["name"].get<std::string>());
  return out;
}

// The "adcall" operations, in order.
inline std::vector<std::string> AdCalls(tb::World& world) {
  std::vector<std::string> out;
  for (const auto& l : LinesOf(world, "adcall")) out.push_back(l["op"].get<std::string>());
  return out;
}

// Position in the whole trace of the first line of `kind` whose `field` equals `value`;
// -1 when there is none.
inline int IndexOf(tb::World& world, const std::string& kind, const std::string& field,
                   const std::string& value) {
  const auto& lines = world.trace().lines();
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i]["kind"] == kind && lines[i].contains(field) && lines[i][field] == value) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

}  // namespace toybox::testing
