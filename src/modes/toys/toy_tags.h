// Tags the fruit and bulb scenes' spawned objects carry.
#pragma once

namespace toybox::toys {

inline constexpr const char* kFruitTag = "fruitninja";   // fruit and bulbs: cut or collected
inline constexpr const char* kBombTag = "bomb";          // bombs: drain the bar
inline constexpr float kBarStep = 0.02f;                 // side-bar fill per cut or collected bulb
inline constexpr float kBombDrain = 0.08f;               // side-bar fill a bomb takes back
inline constexpr int kBombTakesBack = 4;                 // collected items a bomb takes back
inline constexpr int kEffectChild = 19;                  // the cutter's (or tool's) particle child
inline constexpr const char* kSpawnParent = "Allitems";  // where spawned objects are placed

}  // namespace toybox::toys
