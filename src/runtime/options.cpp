#include "runtime/options.h"

#include <cmath>
#include <limits>

namespace toybox::runtime {

std::uint64_t Options::FrameLimit() const {
  const double length =
      seconds.value_or(frames ? std::numeric_limits<double>::infinity() : kDefaultSeconds);
  // A hair of slack so 24 s at 1/60 s is 1440 frames, not 1439 after rounding.
  const double by_time = std::floor(length / step + 1e-6);
  std::uint64_t limit = std::numeric_limits<std::uint64_t>::max();
  if (by_time < static_cast<double>(limit)) limit = static_cast<std::uint64_t>(by_time);
  if (frames && *frames < limit) limit = *frames;
  return limit;
}

}  // namespace toybox::runtime
