// Small lookups shared by the toy components: a child by index, and the parts on it that
// the toys switch (particles, tweens, 2D box colliders). Each answers null when the child or
// part is missing, so a tool authored without the children its name expects only drags.
#pragma once

#include <cstddef>
#include <string_view>

#include "engine/object.h"

namespace tb {
class Image;
}

namespace toybox::toys {

// The index-th direct child of `o`, or null.
tb::GameObject* Child(tb::GameObject* o, std::size_t index);
void SetActive(tb::GameObject* o, bool on);
void PlayParticles(tb::GameObject* o);
void StopParticles(tb::GameObject* o);
void RestartTweens(tb::GameObject* o, const char* id);
void PauseTweens(tb::GameObject* o);
void SetBoxCollider2DEnabled(tb::GameObject* o, bool on);

// Places a fresh copy under the scene object called `parent_name` (looked up now), keeping its
// world position; logs when there is no such object and leaves the copy where it is.
void PlaceUnder(tb::GameObject& copy, std::string_view parent_name);

// The collection box of the fruit and bulb scenes: shows slot `index` (0 to 18) with the
// collected object's sprite. Answers false when `index` is not one of the 19 slots.
inline constexpr int kBoxSlots = 19;
bool ShowSlot(tb::GameObject* box, int index, const tb::Image* collected);
bool HideSlot(tb::GameObject* box, int index);

// Adds `amount` (may be negative) to the side bar's fill, in 32-bit arithmetic, and answers
// the fill kept within 0 to 1; -1 when the bar has no image.
float AddToBar(tb::GameObject* bar, float amount);

}  // namespace toybox::toys
