// Every analytics event name the game can send: the numbered ad events' names, the ad layer's
// free-text events (a few of which end in text the ad network supplies), and the
// level-progress events. The collector refuses batches that carry any other name, so a
// typo'd or hostile name never reaches the publisher's tables.
#pragma once

#include <cstddef>
#include <string_view>

namespace toybox {

// The longest name the collector takes: the free-text events carry the network's own error
// or response text, which is short in practice.
inline constexpr std::size_t kMaxEventNameBytes = 512;

// True when `name` is one the game sends (see above), at most kMaxEventNameBytes long.
bool IsKnownEventName(std::string_view name);

}  // namespace toybox
