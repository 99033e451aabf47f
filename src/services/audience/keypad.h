// What the age screen's and the gate's number pads share: the typed digits.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace tb::audience {

// Adds digit `d` (0 to 9) unless `entry` already holds `max` digits.
inline void TypeDigit(std::string& entry, int d, std::size_t max) {
  if (d >= 0 && d <= 9 && entry.size() < max) entry.push_back(static_cast<char>('0' + d));
}

inline void DeleteDigit(std::string& entry) {
  if (!entry.empty()) entry.pop_back();
}

// The number typed; none when nothing is.
inline std::optional<int> EntryValue(const std::string& entry) {
  if (entry.empty() || entry.size() > 9) return std::nullopt;
  int v = 0;
  for (char c : entry) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + (c - '0');
  }
  return v;
}

}  // namespace tb::audience
