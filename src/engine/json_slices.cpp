#include "engine/json_slices.h"

#include "engine/json_parse.h"

namespace tb {

namespace {

bool Blank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Where a string starting at `at` (its opening quote) ends, past its closing quote; npos
// when the text ends first.
std::size_t StringEnd(std::string_view text, std::size_t at) {
  for (std::size_t i = at + 1; i < text.size(); ++i) {
    if (text[i] == '\\') {
      ++i;
    } else if (text[i] == '"') {
      return i + 1;
    }
  }
  return std::string_view::npos;
}

}  // namespace

void JsonSlices::SkipBlanks() {
  while (at_ < text_.size() && Blank(text_[at_])) ++at_;
}

std::size_t JsonSlices::PieceEnd(std::size_t at) const {
  int depth = 0;
  const std::size_t last = std::min(text_.size(), at + kPiece);
  for (std::size_t i = at; i < last; ++i) {
    const char c = text_[i];
    if (c == '"') {
      const std::size_t end = StringEnd(text_, i);
      if (end == std::string_view::npos || end > last) return std::string_view::npos;
      i = end - 1;
    } else if (c == '{' || c == '[') {
      ++depth;
    } else if (c == '}' || c == ']') {
      // A close that does not match its open is left for ParseJson to refuse.
      if (--depth == 0) return i + 1;
    }
  }
  return std::string_view::npos;
}

bool JsonSlices::Piece(std::size_t from, std::size_t to, int depth, nlohmann::json& into) {
  std::optional<nlohmann::json> value = ParseJson(text_.substr(from, to - from), depth, nullptr);
  if (!value) {
    whole_ = true;
    return false;
  }
  into = std::move(*value);
  return true;
}

std::size_t JsonSlices::Value(nlohmann::json& into) {
  if (at_ >= text_.size()) {
    whole_ = true;
    return 0;
  }
  const int depth = max_depth_ - static_cast<int>(open_.size());
  const std::size_t from = at_;
  const char c = text_[at_];
  std::size_t end = std::string_view::npos;
  if (c == '{' || c == '[') {
    end = PieceEnd(at_);
    if (end == std::string_view::npos) {
      // Too large for one piece: walked here, a value at a time.
      if (depth < 1) {
        whole_ = true;
        return 0;
      }
      into = c == '{' ? nlohmann::json::object() : nlohmann::json::array();
      open_.push_back({&into});
      ++at_;
      return kPiece;  // what looking for its end cost
    }
  } else if (c == '"') {
    end = StringEnd(text_, at_);
  } else if (c == '-' || (c >= '0' && c <= '9') || c == 't' || c == 'f' || c == 'n') {
    // Only what may begin a value: ParseJson would pass over a byte-order mark here.
    end = at_;
    while (end < text_.size() && !Blank(text_[end]) && text_[end] != ',' && text_[end] != ']' &&
           text_[end] != '}') {
      ++end;
    }
  }
  if (end == std::string_view::npos || !Piece(from, end, depth, into)) {
    whole_ = true;
    return 0;
  }
  at_ = end;
  return end - from;
}

bool JsonSlices::Step(std::size_t bytes) {
  std::size_t spent = 0;
  while (!done_ && (spent == 0 || spent < bytes)) {
    if (whole_) {
      done_ = true;
      break;
    }
    SkipBlanks();
    if (!started_) {
      // A file that is not a container (or begins with a byte-order mark) goes whole.
      started_ = true;
      if (at_ >= text_.size() || (text_[at_] != '{' && text_[at_] != '[')) {
        whole_ = true;
      } else {
        spent += Value(root_);
      }
      continue;
    }
    if (open_.empty()) {
      if (at_ != text_.size()) whole_ = true;  // something after the value
      done_ = true;
      break;
    }
    if (at_ >= text_.size()) {
      whole_ = true;
      continue;
    }
    Open& top = open_.back();
    const char c = text_[at_];
    const bool object = top.node->is_object();
    const char close = object ? '}' : ']';
    ++spent;
    if (top.after_value) {
      if (c == ',') {
        top.after_value = false;
        top.after_comma = true;
        ++at_;
      } else if (c == close) {
        open_.pop_back();
        ++at_;
      } else {
        whole_ = true;
      }
      continue;
    }
    if (c == close) {
      if (top.after_comma) {
        whole_ = true;  // a trailing comma
      } else {
        open_.pop_back();
        ++at_;
      }
      continue;
    }
    top.after_comma = false;
    top.after_value = true;
    nlohmann::json* node = top.node;  // `top` goes stale once Value opens a container
    if (!object) {
      node->push_back(nullptr);
      spent += Value(node->back());
      continue;
    }
    const std::size_t key_end = c == '"' ? StringEnd(text_, at_) : std::string_view::npos;
    nlohmann::json key;
    if (key_end == std::string_view::npos || !Piece(at_, key_end, 1, key) || !key.is_string()) {
      whole_ = true;
      continue;
    }
    spent += key_end - at_;
    at_ = key_end;
    SkipBlanks();
    if (at_ >= text_.size() || text_[at_] != ':') {
      whole_ = true;
      continue;
    }
    ++at_;
    SkipBlanks();
    // A key given twice keeps its last value, as ParseJson's tree does.
    spent += Value((*node)[key.get_ref<const std::string&>()]);
  }
  return done_;
}

std::optional<nlohmann::json> JsonSlices::Take(std::string* error) {
  if (whole_ || !done_) return ParseJson(text_, max_depth_, error);
  return std::move(root_);
}

}  // namespace tb
