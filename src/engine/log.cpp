/*
 * Escapes each message into one tagged stderr line, while the kept lines and the sinks get the
 * text as it came.
 */
#include "engine/log.h"

#include <cstdio>

namespace tb {

const char* ToString(LogLevel level) {
  switch (level) {
    case LogLevel::Info:
      return "info";
    case LogLevel::Warning:
      return "warning";
    case LogLevel::Error:
      return "error";
  }
  // Reached only by a value outside the three enumerators.
  return "info";
}

std::string OneLine(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    // Where char is signed, a UTF-8 byte such as 0xc3 would be negative, pass the < 0x20 test and
    // be escaped.
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (byte < 0x20 || byte == 0x7f) {
      // Escape, 0x1b, becomes \x1b.
      out += "\\x";
      out += kHex[byte >> 4];
      out += kHex[byte & 0xf];
    } else {
      out += c;
    }
  }
  return out;
}

Log::Log() = default;

void Log::Write(LogLevel level, std::string_view text) {
  if (to_stderr_) {
    const std::string line = OneLine(text);
    std::fprintf(stderr, "[%s] %s\n", ToString(level), line.c_str());
  }
  if (keep_) lines_.emplace_back(text);
  for (auto& sink : sinks_) sink(level, text);
}

}  // namespace tb
