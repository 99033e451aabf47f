// The saved keys of pop-it mode and the tutorial's one rule: it runs until "Tutorial" is 2.
#pragma once

#include <cstdint>

#include "engine/prefs.h"

namespace toybox::popit {

inline constexpr const char* kFidgetKey = "Fidget";      // int: index of the board to show
inline constexpr const char* kLevelKey = "Level";        // int: the level number shown
inline constexpr const char* kTutorialKey = "Tutorial";  // int: 2 once the tutorial is done
inline constexpr const char* kSoundKey = "Sound";        // int: the sound holder's flag

inline constexpr std::int32_t kTutorialDone = 2;
inline constexpr std::int32_t kFirstLevel = 1;  // "Level" read on a fresh install

inline bool TutorialRunning(const tb::Prefs& prefs) {
  return prefs.GetInt(kTutorialKey, 0) != kTutorialDone;
}

}  // namespace toybox::popit
