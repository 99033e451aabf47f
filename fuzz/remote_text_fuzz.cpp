// Feeds arbitrary bytes as a fetched text: the ad-status number, a debug-log line and a
// tile's target address. A number read is finite, a log line holds no control character,
// and an address that is opened is written to the trace byte for byte.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <string_view>

#include "engine/system_services.h"
#include "engine/trace.h"
#include "remote/remote_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view body(reinterpret_cast<const char*>(data), size);

  if (auto number = toybox::ParseDecimal(body); number && !std::isfinite(*number)) {
    __builtin_trap();
  }
  for (unsigned char c : toybox::ForLog(body)) {
    if (c < 0x20 || c == 0x7f) __builtin_trap();
  }

  const std::string_view address = toybox::TrimAddress(body);
  std::ostringstream out;
  tb::Trace trace;
  trace.SetOutput(&out);
  tb::HeadlessSystem system;
  system.SetTrace(&trace);
  const bool opened = system.OpenUrl(address);
  if (opened != tb::IsOpenableAddress(address)) __builtin_trap();
  if (!opened) {
    if (!out.str().empty() || !system.opened.empty()) __builtin_trap();
    return 0;
  }
  if (system.opened.size() != 1 || system.opened[0] != address) __builtin_trap();
  const auto line = nlohmann::json::parse(out.str());
  if (line.at("address").get<std::string>() != address) __builtin_trap();
  return 0;
}
