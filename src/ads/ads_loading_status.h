// Where a format's ad stands; shared by every ad service and kept for the whole run.
#pragma once

#include <cstdint>

namespace toybox {

enum class AdsLoadingStatus : std::int32_t {
  NotLoaded = 0,
  Loading = 1,
  Loaded = 2,
  NoInventory = 3
};

}  // namespace toybox
