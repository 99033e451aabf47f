// A JSON text parsed a slice at a time, for a thread that may not stop for the whole of a
// large file (a frame of the browser build, which has no thread to hand it to). The value
// and every refusal are ParseJson's: containers too large for one slice are walked here,
// their keys and smaller values are handed to ParseJson whole, and any text this walk does
// not take as plainly valid is parsed again whole, so that an error reads exactly as
// ParseJson's own.
#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tb {

class JsonSlices {
 public:
  // `text` must outlive the parse.
  JsonSlices(std::string_view text, int max_depth) : text_(text), max_depth_(max_depth) {}
  // Parses about `bytes` more of the text (at least one piece); answers whether all is done.
  bool Step(std::size_t bytes);
  // Once done: the value, or nothing with `error` set as ParseJson sets it.
  std::optional<nlohmann::json> Take(std::string* error);

  // A value whose text is at most this long is parsed in one piece.
  static constexpr std::size_t kPiece = 4096;

 private:
  // A container being walked: where its values go, and whether one was just read.
  struct Open {
    nlohmann::json* node;
    bool after_value = false;  // expecting ',' or the close
    bool after_comma = false;  // expecting a value (a close would be a trailing comma)
  };
  void SkipBlanks();
  // Reads the value at the cursor into `into`; answers the bytes it cost.
  std::size_t Value(nlohmann::json& into);
  // The end of the container or string at `at` within kPiece bytes; npos when further.
  std::size_t PieceEnd(std::size_t at) const;
  bool Piece(std::size_t from, std::size_t to, int depth, nlohmann::json& into);

  std::string_view text_;
  int max_depth_;
  std::size_t at_ = 0;
  bool started_ = false;
  bool done_ = false;
  bool whole_ = false;  // the walk gave up: Take parses the text whole
  nlohmann::json root_;
  std::vector<Open> open_;
};

}  // namespace tb
