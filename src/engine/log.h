// The debug log: one line per message, with a level. Lines go to every sink (stderr by
// default, and the trace when a run writes one); on stderr they are kept to one line by
// OneLine().
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tb {

enum class LogLevel { Info, Warning, Error };

const char* ToString(LogLevel level);

// `text` fit for one line of a terminal or log: newlines, tabs, escape sequences and the other
// control characters are written as \n, \r, \t or \xNN, so that text from a file or a
// server can neither add lines nor drive the terminal. Other bytes are kept as they are.
std::string OneLine(std::string_view text);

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
