// The debug log: one line per message, with a level. Lines go to every sink (stderr by
// default, and the trace when a run writes one).
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tb {

enum class LogLevel { Info, Warning, Error };

const char* ToString(LogLevel level);

class Log {
 public:
  using Sink = std::function<void(LogLevel, std::string_view)>;

  // Writes to stderr until told otherwise.
  Log();

  void Info(std::string_view text) { Write(LogLevel::Info, text); }
  void Warning(std::string_view text) { Write(LogLevel::Warning, text); }
  void Error(std::string_view text) { Write(LogLevel::Error, text); }
  void Write(LogLevel level, std::string_view text);

  void SetStderr(bool on) { to_stderr_ = on; }
  void AddSink(Sink sink) { sinks_.push_back(std::move(sink)); }

  // Every line written, kept for tests when enabled.
  void KeepLines(bool on) { keep_ = on; }
  const std::vector<std::string>& lines() const { return lines_; }

 private:
  bool to_stderr_ = true;
  bool keep_ = false;
  std::vector<Sink> sinks_;
  std::vector<std::string> lines_;
};

}  // namespace tb
