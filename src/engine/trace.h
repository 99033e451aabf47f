// The run trace: JSON Lines, one line per observable step. Every line carries "frame", "t"
// (real time since start-up, seconds) and "kind"; the rest depends on the kind. The kinds
// and their fields are listed in README.md; keep them stable, outside checks read them.
#pragma once

#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <ostream>
#include <string_view>
#include <vector>

namespace tb {

class Trace {
 public:
  // Where frame and time come from; set by the world that owns the trace.
  using Clock = std::function<std::pair<std::uint64_t, double>()>;

  void SetOutput(std::ostream* out) { out_ = out; }
  // Hands the lines written so far to the output's file. The session does it at the end of
  // every frame, so that outside tools can follow the trace while the game plays and a run
  // killed at any moment leaves every finished frame's lines behind.
  void Flush() {
    if (out_) out_->flush();
  }
  // Flush after every line (a trace on standard output, read by a pipe as it comes).
  void SetFlushEachLine(bool on) { flush_each_line_ = on; }
  void SetClock(Clock clock) { clock_ = std::move(clock); }
  // Keep every line in memory (tests read them back).
  void KeepLines(bool on) { keep_ = on; }
  void SetObjects(bool on) { objects_ = on; }

  bool enabled() const { return out_ != nullptr || keep_; }
  bool objects() const { return objects_ && enabled(); }

  // Writes one line of `kind` with the given extra fields (an object, may be empty).
  void Emit(std::string_view kind,
            nlohmann::ordered_json fields = nlohmann::ordered_json::object());

  const std::vector<nlohmann::ordered_json>& lines() const { return lines_; }
  void Clear() { lines_.clear(); }

 private:
  std::ostream* out_ = nullptr;
  bool keep_ = false;
  bool objects_ = false;
  bool flush_each_line_ = false;
  Clock clock_;
  std::vector<nlohmann::ordered_json> lines_;
};

}  // namespace tb
