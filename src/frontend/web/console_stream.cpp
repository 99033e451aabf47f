/*
 * Cuts what is written to a stream into lines and passes each to JavaScript. Characters gather in
 * line_ until a newline, which is dropped, sends the text to the chosen sink; text without one
 * waits, even through a flush.
 */
#include "frontend/web/console_stream.h"

#include <emscripten/emscripten.h>

namespace tb::frontend {
namespace {

// clang-format off
EM_JS(void, tb_trace_line, (const char* line), {
  var page = Module.toyboxPage || (Module.toyboxPage = {});
  var text = UTF8ToString(line);
  (page.trace || (page.trace = [])).push(text);
  if (page.echoTrace) console.log(text);
});
// clang-format on

// clang-format off
EM_JS(void, tb_log_line, (const char* line), { console.log(UTF8ToString(line)); });
// clang-format on

}  // namespace

int ConsoleBuffer::overflow(int c) {
  if (c == traits_type::eof()) return traits_type::not_eof(c);
  if (c == '\n') {
    Line();
  } else {
    line_.push_back(static_cast<char>(c));
  }
  return c;
}

std::streamsize ConsoleBuffer::xsputn(const char* s, std::streamsize n) {
  // The cast keeps byte 0xFF from arriving as -1, which overflow would take for end of file.
  for (std::streamsize i = 0; i < n; ++i) overflow(static_cast<unsigned char>(s[i]));
  return n;
}

void ConsoleBuffer::Line() {
  if (sink_ == Sink::kTrace) {
    tb_trace_line(line_.c_str());
  } else {
    tb_log_line(line_.c_str());
  }
  line_.clear();
}

}  // namespace tb::frontend
