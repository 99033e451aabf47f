// Feeds arbitrary bytes to the sandbox ad settings parser: settings or one error line.
#include <cstddef>
#include <cstdint>
#include <string>

#include "services/ads/sandbox_settings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::string error;
  auto settings = tb::ads::SandboxSettings::Parse(text, &error);
  if (!settings && (error.empty() || error.find('\n') != std::string::npos)) __builtin_trap();
  return 0;
}
