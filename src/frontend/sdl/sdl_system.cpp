/*
 * Passes screen-saver, address and vibration requests straight to SDL; the haptic device is opened
 * at the first vibration and kept until destruction.
 */
#include "frontend/sdl/sdl_system.h"

#include <SDL.h>

namespace tb::frontend {

namespace {
constexpr Uint32 kPopMs = 50;  // a short pop
}

SdlSystem::~SdlSystem() {
  if (haptic_) SDL_HapticClose(haptic_);
}

void SdlSystem::SetKeepScreenAwake(bool on) {
  if (on) {
    SDL_DisableScreenSaver();
  } else {
    SDL_EnableScreenSaver();
  }
}

bool SdlSystem::HandOnUrl(std::string_view address) {
  // A string_view need not end in a null, which SDL_OpenURL requires.
  const std::string a(address);
  if (SDL_OpenURL(a.c_str()) != 0) {
    SDL_Log("SYSTEM: [%s] could not be opened: %s", a.c_str(), SDL_GetError());
    return false;
  }
  return true;
}

void SdlSystem::DoVibrate() {
  if (!haptic_tried_) {
    // Set before the search, so a failed one is not repeated at each vibration.
    haptic_tried_ = true;
    if (SDL_WasInit(SDL_INIT_HAPTIC) || SDL_InitSubSystem(SDL_INIT_HAPTIC) == 0) {
      for (int i = 0; i < SDL_NumHaptics() && !haptic_; ++i) {
        haptic_ = SDL_HapticOpen(i);
        // A device that opens but cannot rumble is closed and nulled, so the loop moves on to the
        // next index.
        if (haptic_ && SDL_HapticRumbleInit(haptic_) != 0) {
          SDL_HapticClose(haptic_);
          haptic_ = nullptr;
        }
      }
    }
  }
  if (haptic_) SDL_HapticRumblePlay(haptic_, 0.5f, kPopMs);
}

}  // namespace tb::frontend
