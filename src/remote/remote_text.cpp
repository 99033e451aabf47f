/*
 * Cleans up fetched text before use: strict number parsing, one-line log text and trimmed
 * addresses.
 */
#include "remote/remote_text.h"

#include <charconv>
#include <cmath>

#include "engine/compat.h"
#include "engine/log.h"

namespace toybox {
namespace {

bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

std::string_view Trim(std::string_view text) {
  while (!text.empty() && IsSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsSpace(text.back())) text.remove_suffix(1);
  return text;
}

}  // namespace

// The character scan sets the accepted form before FromChars sees the text, so "1e5" and "inf"
// fail at their first letter. ".5" passes with one point and one numeral.
std::optional<float> ParseDecimal(std::string_view text) {
  text = Trim(text);
  std::string_view digits = text;
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) digits.remove_prefix(1);
  int points = 0;
  int numerals = 0;
  for (char c : digits) {
    if (c == '.') {
      ++points;
    } else if (c >= '0' && c <= '9') {
      ++numerals;
    } else {
      return std::nullopt;
    }
  }
  // Stops "", "-" and "."; at least one numeral also means that text.front() below has a character
  // to read.
  if (numerals == 0 || points > 1) return std::nullopt;
  // from_chars takes no '+'.
  if (text.front() == '+') text.remove_prefix(1);
  float value = 0.0f;
  const auto [end, error] = tb::compat::FromChars(text.data(), text.data() + text.size(), value);
  // The number must use up the whole text and fit a finite float.
  if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) {
    return std::nullopt;
  }
  return value;
}

std::string ForLog(std::string_view text) {
  return tb::OneLine(text);
}

// The answer is a view into the caller's text and lives no longer than that text.
std::string_view TrimAddress(std::string_view text) {
  return Trim(text);
}

}  // namespace toybox
