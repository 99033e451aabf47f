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
  return "info";
}

Log::Log() = default;

void Log::Write(LogLevel level, std::string_view text) {
  if (to_stderr_) {
    std::fprintf(stderr, "[%s] %.*s\n", ToString(level), static_cast<int>(text.size()), text.data());
  }
  if (keep_) lines_.emplace_back(text);
  for (auto& sink : sinks_) sink(level, text);
}

}  // namespace tb
