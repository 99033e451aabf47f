// The one palette of Toybox: soft candy colours on a warm cream, with a deep plum for type.
// Scenes use the same values (content/scenes/*.json); the front end uses them for what it
// draws on its own (the empty frame, shadows, pressed and disabled states).
#pragma once

#include <glm/vec4.hpp>

namespace tb::frontend::palette {

inline constexpr glm::vec4 kCream{1.000f, 0.957f, 0.902f, 1.0f};     // #FFF4E6 backgrounds
inline constexpr glm::vec4 kPlum{0.239f, 0.173f, 0.369f, 1.0f};      // #3D2C5E type, outlines
inline constexpr glm::vec4 kPink{1.000f, 0.478f, 0.635f, 1.0f};      // #FF7AA2 primary buttons
inline constexpr glm::vec4 kCoral{1.000f, 0.549f, 0.412f, 1.0f};     // #FF8C69
inline constexpr glm::vec4 kSunny{1.000f, 0.820f, 0.400f, 1.0f};     // #FFD166 highlights
inline constexpr glm::vec4 kMint{0.306f, 0.804f, 0.769f, 1.0f};      // #4ECDC4
inline constexpr glm::vec4 kSky{0.353f, 0.725f, 0.918f, 1.0f};       // #5AB9EA
inline constexpr glm::vec4 kLavender{0.655f, 0.545f, 0.980f, 1.0f};  // #A78BFA
inline constexpr glm::vec4 kWhite{1.0f, 1.0f, 1.0f, 1.0f};

// Drawn under buttons, offset downwards: a soft plum shadow.
inline constexpr glm::vec4 kShadow{0.239f, 0.173f, 0.369f, 0.22f};
// A pressed button's colour is multiplied by this, and it sinks onto its shadow.
inline constexpr float kPressedShade = 0.82f;
// A button that is not interactable is drawn at this opacity.
inline constexpr float kDisabledAlpha = 0.45f;

}  // namespace tb::frontend::palette
