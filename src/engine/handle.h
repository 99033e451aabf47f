// Generational ids for objects and components.
//
// A handle names a slot and the generation the slot had when the handle was made. Destroying
// the thing bumps the generation, so an old handle reads as none instead of dangling.
#pragma once

#include <cstdint>
#include <limits>

namespace tb {

struct ObjectId {
  std::uint32_t index = std::numeric_limits<std::uint32_t>::max();
  std::uint32_t generation = 0;

  bool IsNull() const { return index == std::numeric_limits<std::uint32_t>::max(); }
  friend bool operator==(const ObjectId&, const ObjectId&) = default;
};

struct ComponentId {
  std::uint32_t index = std::numeric_limits<std::uint32_t>::max();
  std::uint32_t generation = 0;

  bool IsNull() const { return index == std::numeric_limits<std::uint32_t>::max(); }
  friend bool operator==(const ComponentId&, const ComponentId&) = default;
};

}  // namespace tb
