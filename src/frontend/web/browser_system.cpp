#include "frontend/web/browser_system.h"

#include <emscripten/emscripten.h>

namespace tb::frontend {
namespace {

// The address goes to window.open as one argument, never into script text. A new tab with
// no opener, so the page opened cannot reach back into the game's page.
// clang-format off
EM_JS(int, tb_open_address, (const char* address), {
  try {
    window.open(UTF8ToString(address), "_blank", "noopener,noreferrer");
    return 1;
  } catch (e) {
    return 0;
  }
});
// clang-format on

// clang-format off
EM_JS(void, tb_vibrate, (int ms), {
  if (navigator.vibrate) navigator.vibrate(ms);
});
// clang-format on

// clang-format off
EM_JS(void, tb_keep_awake, (int on), {
  var page = Module.toyboxPage || (Module.toyboxPage = {});
  if (on && !page.wakeLock && navigator.wakeLock) {
    navigator.wakeLock.request("screen").then(
        function(l) { page.wakeLock = l; }, function(){});
  } else if (!on && page.wakeLock) {
    page.wakeLock.release();
    page.wakeLock = null;
  }
});
// clang-format on

}  // namespace

void BrowserSystem::SetKeepScreenAwake(bool on) {
  tb_keep_awake(on ? 1 : 0);
}

bool BrowserSystem::HandOnUrl(std::string_view address) {
  const std::string text(address);
  return tb_open_address(text.c_str()) != 0;
}

void BrowserSystem::DoVibrate() {
  tb_vibrate(40);
}

}  // namespace tb::frontend
