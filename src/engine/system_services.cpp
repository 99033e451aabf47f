#include "engine/system_services.h"

#include <algorithm>
#include <cctype>

#include "engine/trace.h"

namespace tb {

bool IsOpenableAddress(std::string_view address) {
  auto colon = address.find(':');
  if (colon == std::string_view::npos) return false;
  std::string scheme(address.substr(0, colon));
  std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  const std::string_view rest = address.substr(colon + 1);
  // Control characters or spaces never belong in an address we hand on.
  if (std::any_of(address.begin(), address.end(),
                  [](unsigned char c) { return c < 0x21 || c == 0x7f; })) {
    return false;
  }
  if (scheme == "http" || scheme == "https") return rest.size() > 2 && rest.substr(0, 2) == "//";
  return scheme == "market" && !rest.empty();
}

bool SystemServices::OpenUrl(std::string_view address) {
  if (!IsOpenableAddress(address)) return false;
  if (trace_) trace_->Emit("url", {{"address", address}});
  return HandOnUrl(address);
}

void SystemServices::Vibrate() {
  if (trace_) trace_->Emit("vibrate");
  DoVibrate();
}

}  // namespace tb
