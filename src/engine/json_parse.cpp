/*
 * Parses JSON under a nesting limit and answers questions about parsed values: how deep they are
 * and whether a number fits a float or a 32-bit int. ParseJson feeds the text to BoundedSax, which
 * counts open objects and arrays while the tree is built, and turns each kind of failure into an
 * error text.
 */
#include "engine/json_parse.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

namespace tb {
namespace {

using json = nlohmann::json;

// Thrown out of the parser callbacks to stop parsing at once, and caught in ParseJson.
struct Refusal {
  std::string why;
};

// The library's own tree builder, with the nesting counted and numbers checked as they
// arrive, so that a file nested a million deep is refused before it is built.
class BoundedSax : public nlohmann::detail::json_sax_dom_parser<json> {
  using Base = nlohmann::detail::json_sax_dom_parser<json>;

 public:
  // The true makes the base class throw on errors, which gives ParseJson the byte position and the
  // message.
  BoundedSax(json& out, int max_depth) : Base(out, true), max_depth_(max_depth) {}

  bool start_object(std::size_t n) {
    Enter();
    return Base::start_object(n);
  }
  bool end_object() {
    --depth_;
    return Base::end_object();
  }
  bool start_array(std::size_t n) {
    Enter();
    return Base::start_array(n);
  }
  bool end_array() {
    --depth_;
    return Base::end_array();
  }
  bool number_float(json::number_float_t value, const std::string& text) {
    if (!std::isfinite(value)) throw Refusal{"number " + text.substr(0, 32) + " out of range"};
    return Base::number_float(value, text);
  }

 private:
  void Enter() {
    // With a limit of 2, [[1]] passes and [[[1]]] is refused at its third bracket. A bare number
    // passes even at 0.
    if (++depth_ > max_depth_) {
      throw Refusal{"nested deeper than " + std::to_string(max_depth_) + " levels"};
    }
  }

  int max_depth_;
  int depth_ = 0;
};

}  // namespace

std::optional<json> ParseJson(std::string_view text, int max_depth, std::string* error) {
  json out;
  BoundedSax sax(out, max_depth);
  try {
    if (!json::sax_parse(text.begin(), text.end(), &sax)) {
      if (error) *error = "malformed JSON";
      return std::nullopt;
    }
  } catch (const json::parse_error& e) {
    if (error) *error = "malformed JSON at byte " + std::to_string(e.byte);
    return std::nullopt;
  } catch (const json::out_of_range& e) {
    // "[json.exception.out_of_range.406] number overflow parsing '1e400'"
    const std::string what = e.what();
    // Keeps the message from the quoted number on, at most 40 characters: "number out of range:
    // '1e400'".
    const auto quote = what.find('\'');
    if (error) {
      *error = "number out of range" +
               (quote == std::string::npos ? std::string() : ": " + what.substr(quote, 40));
    }
    return std::nullopt;
  } catch (const json::exception& e) {
    if (error) *error = std::string("malformed JSON: ") + e.what();
    return std::nullopt;
  } catch (const Refusal& r) {
    if (error) *error = r.why;
    return std::nullopt;
  }
  return out;
}

int JsonDepth(const json& value) {
  // Walked with a stack of our own: the value may be as deep as the parser allowed.
  int deepest = 0;
  // Each entry pairs a value with the number of containers around it. A bare number gives 0, {}
  // gives 1 and [1,[2]] gives 2.
  std::vector<std::pair<const json*, int>> todo{{&value, 0}};
  while (!todo.empty()) {
    auto [v, depth] = todo.back();
    todo.pop_back();
    if (!v->is_structured()) continue;
    deepest = std::max(deepest, depth + 1);
    for (const json& child : *v) todo.emplace_back(&child, depth + 1);
  }
  return deepest;
}

bool IsFloatNumber(const json& value) {
  if (!value.is_number()) return false;
  const double d = value.get<double>();
  // Compared as a double, before any narrowing: 1e39 is finite here but too large for a float.
  return std::isfinite(d) && std::fabs(d) <= std::numeric_limits<float>::max();
}

bool IsInt32Number(const json& value) {
  // Unsigned values are tested first, because one above the signed 64-bit range would wrap when
  // read as signed: 18446744073709551615 would become -1 and pass.
  if (value.is_number_unsigned()) {
    return value.get<std::uint64_t>() <=
           static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max());
  }
  if (!value.is_number_integer()) return false;
  const auto v = value.get<std::int64_t>();
  return v >= std::numeric_limits<std::int32_t>::min() &&
         v <= std::numeric_limits<std::int32_t>::max();
}

}  // namespace tb
