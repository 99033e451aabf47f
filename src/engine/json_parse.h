// Parsing JSON that comes from outside the program (content, scripts, settings) with the
// limits every such file shares: containers nested at most `max_depth` deep, and numbers
// that are finite (1e400 is an error, not infinity). The depth bound keeps every later
// walk of the value, copies and destruction included, off the edge of the stack.
#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace tb {

// Deep enough for any content file; far below what would exhaust the stack.
inline constexpr int kMaxJsonDepth = 256;

// The value, or nothing with `error` set to one line: "malformed JSON at byte 12",
// "nested deeper than 64 levels at byte 80", "number out of range at byte 5".
std::optional<nlohmann::json> ParseJson(std::string_view text, int max_depth, std::string* error);

// How deeply containers nest in `value`: 0 for a scalar, 1 for [1, 2], 2 for [[1]].
int JsonDepth(const nlohmann::json& value);

// A JSON number that a 32-bit float holds without overflowing.
bool IsFloatNumber(const nlohmann::json& value);
// A JSON integer within the range of a 32-bit int.
bool IsInt32Number(const nlohmann::json& value);

}  // namespace tb
