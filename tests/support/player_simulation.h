// Players simulated from a seed, for the report's tests and the collector's load benchmark:
// installs spread over the last days, each playing a few sessions of menus, toys and pop-it
// levels, with the ad events a session of the game sends (interstitials that fill or not
// and sometimes go to the fallback network, the loading screen's medium banner, rewarded
// videos and interstitials).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "services/analytics/upload_record.h"

namespace tb::test {

struct SimulatedPlayer {
  std::string install;                           // 32 hex digits, from the seed
  std::vector<analytics::UploadRecord> records;  // oldest first, seq from 1
};

// `players` installs over the `days` days before `now` (seconds since 1970).
std::vector<SimulatedPlayer> SimulatePlayers(std::uint32_t seed, int players, int days, double now);

}  // namespace tb::test
