// The primary ad network's seven banner positions, by their network numbers.
#pragma once

#include <cstdint>

namespace toybox {

enum class AdPosition : std::int32_t {
  Top = 0,
  Bottom = 1,
  TopLeft = 2,
  TopRight = 3,
  BottomLeft = 4,
  BottomRight = 5,
  Center = 6,
};

}  // namespace toybox
