// Standard pieces that not every toolchain we build with has yet. The browser build's
// clang 14 and libc++ keep coroutines under std::experimental, lack std::bit_cast and parse
// no floating-point numbers with std::from_chars; everything here is the standard thing
// wherever the standard library has it.
#pragma once

#include <cstdlib>
#include <string>
#include <system_error>

#if __has_include(<coroutine>)
#include <coroutine>
#define TOYBOX_CORO_NS std
#else
#include <experimental/coroutine>
#define TOYBOX_CORO_NS std::experimental
#endif

#if __has_include(<bit>)
#include <bit>
#endif
#include <charconv>

namespace tb::compat {

// Whether this build may start threads. The browser build has none (threads there need
// cross-origin isolation); starting one anyway fails or waits forever, so work that would go
// to a helper thread runs on the calling one instead.
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
inline constexpr bool kHasThreads = false;
#else
inline constexpr bool kHasThreads = true;
#endif

template <class Promise = void>
using coroutine_handle = TOYBOX_CORO_NS::coroutine_handle<Promise>;
using suspend_always = TOYBOX_CORO_NS::suspend_always;
using suspend_never = TOYBOX_CORO_NS::suspend_never;

template <class To, class From>
constexpr To BitCast(const From& from) noexcept {
#if defined(__cpp_lib_bit_cast)
  return std::bit_cast<To>(from);
#else
  return __builtin_bit_cast(To, from);
#endif
}

// std::from_chars for float and double, general format: no leading blanks or '+', the whole
// number or nothing ("ptr" at the first character not taken).
template <class Float>
std::from_chars_result FromChars(const char* first, const char* last, Float& value) {
#if defined(__cpp_lib_to_chars)
  return std::from_chars(first, last, value);
#else
  // Without it: strtod on a terminated copy (the browser's C library has only the "C"
  // locale, so the decimal point is always '.'), keeping from_chars' refusals.
  if (first == last || *first == ' ' || *first == '\t' || *first == '\n' || *first == '+' ||
      *first == '\r' || *first == '\f' || *first == '\v') {
    return {first, std::errc::invalid_argument};
  }
  const std::string copy(first, last);
  char* end = nullptr;
  const double parsed = std::strtod(copy.c_str(), &end);
  if (end == copy.c_str()) return {first, std::errc::invalid_argument};
  value = static_cast<Float>(parsed);
  return {first + (end - copy.c_str()), std::errc()};
#endif
}

}  // namespace tb::compat
