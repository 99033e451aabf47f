// The age screen of a mixed audience: a number pad asking the player's age or birth year,
// shown over the game before anything asks the player for consent or sends an ad request.
// Neutral, as a families programme asks: nothing typed in advance, no age suggested, no
// hint of the answer that unlocks anything; each answer is as good as another.
//
// It holds the game's input (the front end gives it every press while it is up), not the
// game: the splash goes on filling behind it. The answer is kept in the saved preferences
// (kAgeAnswerKey, only whether the player is under 13), so the screen is asked once per
// preferences file.
#pragma once

#include <optional>
#include <string_view>

namespace tb {
class World;
}

namespace tb::audience {

// Whether an answer is a player under 13: an age (1 to 120) or a four-digit birth year
// (up to 120 years before `this_year`). A birth year that leaves the age 12 or 13 counts as
// under 13, the birthday being unknown. None for anything else (0, 150, 3000, nothing).
std::optional<bool> Under13(std::string_view entry, int this_year);

// Puts the age screen up; its answer settles the audience (audience.h Settle).
void AskAge(World& world);

}  // namespace tb::audience
