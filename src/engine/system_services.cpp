#include "engine/system_services.h"

#include <algorithm>
#include <cctype>

#include "engine/trace.h"

namespace tb {

namespace {

// Decodes the UTF-8 sequence at `text[i]` into `code`, advancing `i`; false for anything that
// is not well-formed UTF-8 (stray continuation bytes, overlong forms, surrogates, past
// U+10FFFF, cut-off sequences).
bool NextCodePoint(std::string_view text, std::size_t& i, char32_t& code) {
  const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(text[at]); };
  const unsigned char lead = byte(i);
  int extra = 0;
  char32_t min = 0;
  if (lead < 0x80) {
    code = lead;
    ++i;
    return true;
  } else if (lead >= 0xc2 && lead <= 0xdf) {
    extra = 1, code = lead & 0x1f, min = 0x80;
  } else if (lead >= 0xe0 && lead <= 0xef) {
    extra = 2, code = lead & 0x0f, min = 0x800;
  } else if (lead >= 0xf0 && lead <= 0xf4) {
    extra = 3, code = lead & 0x07, min = 0x10000;
  } else {
    return false;
  }
  if (text.size() - i <= static_cast<std::size_t>(extra)) return false;
  for (int k = 1; k <= extra; ++k) {
    const unsigned char next = byte(i + k);
    if ((next & 0xc0) != 0x80) return false;
    code = (code << 6) | (next & 0x3f);
  }
  i += extra + 1;
  return code >= min && code <= 0x10ffff && !(code >= 0xd800 && code <= 0xdfff);
}

// Marks that reorder how text is displayed: with them an address can read as another one.
bool IsBidiControl(char32_t c) {
  return c == 0x061c || c == 0x200e || c == 0x200f || (c >= 0x202a && c <= 0x202e) ||
         (c >= 0x2066 && c <= 0x2069);
}

}  // namespace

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
  // What the player would see in the browser's bar must be what was opened: well-formed
  // UTF-8 only, and nothing that reorders it.
  for (std::size_t i = 0; i < address.size();) {
    char32_t code = 0;
    if (!NextCodePoint(address, i, code) || IsBidiControl(code)) return false;
  }
  if (scheme == "http" || scheme == "https") {
    if (rest.size() <= 2 || rest.substr(0, 2) != "//") return false;
    // "https://trusted.example@elsewhere/" opens elsewhere: no user-info part is allowed.
    // The host part ends at the first "/", "?" or "#", as a browser reads it.
    const std::string_view authority = rest.substr(2, rest.find_first_of("/?#", 2) - 2);
    return !authority.empty() && authority.find('@') == std::string_view::npos;
  }
  return scheme == "market" && !rest.empty();
}

bool SystemServices::OpenUrl(std::string_view address) {
  if (!IsOpenableAddress(address)) return false;
  if (door_ && door_(address)) return true;
  return OpenPastDoor(address);
}

bool SystemServices::OpenPastDoor(std::string_view address) {
  if (!IsOpenableAddress(address)) return false;
  if (trace_) trace_->Emit("url", {{"address", address}});
  return HandOnUrl(address);
}

void SystemServices::Vibrate() {
  if (trace_) trace_->Emit("vibrate");
  DoVibrate();
}

}  // namespace tb
