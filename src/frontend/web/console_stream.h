// An output stream whose lines go to the page: the game's trace into the JS array
// toybox.trace (and the console when asked), log lines to the console. Lines are handed on
// whole, as they end.
#pragma once

#include <ostream>
#include <streambuf>
#include <string>

namespace tb::frontend {

class ConsoleBuffer final : public std::streambuf {
 public:
  enum class Sink { kTrace, kLog };
  explicit ConsoleBuffer(Sink sink) : sink_(sink) {}

 protected:
  int overflow(int c) override;
  std::streamsize xsputn(const char* s, std::streamsize n) override;

 private:
  void Line();
  Sink sink_;
  std::string line_;
};

class ConsoleStream final : public std::ostream {
 public:
  explicit ConsoleStream(ConsoleBuffer::Sink sink) : std::ostream(&buffer_), buffer_(sink) {}

 private:
  ConsoleBuffer buffer_;
};

}  // namespace tb::frontend
