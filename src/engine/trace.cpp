#include "engine/trace.h"

#include <cmath>

namespace tb {

void Trace::Emit(std::string_view kind, nlohmann::ordered_json fields) {
  if (!enabled()) return;
  nlohmann::ordered_json line;
  auto [frame, t] = clock_ ? clock_() : std::pair<std::uint64_t, double>{0, 0.0};
  line["frame"] = frame;
  // Millisecond precision keeps lines short and stable across platforms.
  line["t"] = std::round(t * 1000.0) / 1000.0;
  line["kind"] = kind;
  if (fields.is_object()) {
    for (auto& [k, v] : fields.items()) line[k] = v;
  }
  // Text from outside (a downloaded body in a log line) may not be UTF-8: bad bytes become
  // U+FFFD rather than an exception that would end the run.
  if (out_) {
    *out_ << line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << '\n';
    if (flush_each_line_) out_->flush();
  }
  if (keep_) lines_.push_back(std::move(line));
}

}  // namespace tb
