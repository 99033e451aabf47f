// Reading texts fetched from the web: decimal numbers, log lines, target addresses.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace toybox {

// A decimal number such as "1", "-2.5" or " 1.25\n": an optional sign, digits with at most
// one point, surrounding white space allowed. Nothing for anything else ("1.2.3", "", "abc",
// "1e5", "inf").
std::optional<float> ParseDecimal(std::string_view text);

// `text` fit for one debug-log line: control characters (a newline, say) are written as
// \n, \r, \t or \xNN, so a reply cannot add lines of its own to the log.
std::string ForLog(std::string_view text);

// A fetched target address without the white space around it (a text file's last newline).
std::string_view TrimAddress(std::string_view text);

}  // namespace toybox
