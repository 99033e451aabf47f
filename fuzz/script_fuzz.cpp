// Feeds arbitrary bytes to the script parser: it must answer a script or one error line.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "runtime/script.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string error;
  auto script = toybox::runtime::ParseScript(text, &error);
  if (!script) {
    if (error.empty() || error.find('\n') != std::string::npos) __builtin_trap();
    return 0;
  }
  // Every step the parser accepts can be described for messages.
  for (const auto& step : script->steps) {
    if (toybox::runtime::Describe(step).find('\n') != std::string::npos) __builtin_trap();
  }
  return 0;
}
