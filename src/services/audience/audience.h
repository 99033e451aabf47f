// Who the game is played by, as the publisher sets it: one value read at start-up
// (content/build.json "audience", the --audience option, the page's audience= parameter)
// and handed to the ad services (their request tags), to our content glue (one banner a
// screen, no app-open ad) and to the two screens drawn over the game (the age screen, the
// parental gate).
//
//   general   every screen as the game has it; nothing asked of the player
//   children  the families treatment for everyone: ads served as child-directed and under
//             the age of consent, no consent form, no app-open ad, one banner a screen, and
//             a grown-up's gate before any address leaves the app
//   mixed     a neutral age screen on first start: players under 13 get the families
//             treatment, the others the general one
//
// Until a mixed audience's answer is in, whether the families treatment applies is not
// known: no ad request leaves meanwhile (services/ads/audience_hold.h).
#pragma once

#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "services/ads/ad_network_types.h"

namespace tb {
class World;
}

namespace tb::audience {

enum class Audience { General, Children, Mixed };

const char* ToString(Audience audience);
std::optional<Audience> ParseAudience(std::string_view text);
// How much of the families treatment an audience may bring: general 0, mixed 1, children 2.
// A setting that anyone can change (a page's address) may only raise it.
int Protection(Audience audience);

// The request tags for players who get the families treatment, or not.
ads::RequestTags TagsFor(bool families);

// The saved answer of the age screen: 1 under 13, 0 13 or over (only the outcome is kept,
// never the age). A key of our own: nothing of the game reads it.
inline constexpr const char* kAgeAnswerKey = "ToyboxAudienceUnder13";

// One per world.
struct AudienceState {
  Audience audience = Audience::General;
  // Whether the families treatment applies; none while a mixed audience's answer is awaited.
  std::optional<bool> families = false;
  // Waiting for the answer (WhenKnown), run once in the order they were added.
  std::vector<std::function<void(bool families)>> waiting;
};

AudienceState& State(World& world);

// The families treatment applies, or may: a mixed audience whose answer is awaited counts
// as one, so nothing leaves less protected than it may need to be.
bool Families(World& world);

// Sets the audience at start-up: its treatment is known at once (general, children, or a
// mixed audience whose answer was saved), or awaited (`families` none).
void Begin(World& world, Audience audience, std::optional<bool> families);
// Writes the "audience" trace line: what Begin set, as the run starts.
void Announce(World& world);

// The awaited answer is in: records it, writes the "audience" trace line and runs what was
// waiting for it. Does nothing once the treatment is known.
void Settle(World& world, bool families);

// Runs `then` with the treatment: at once when it is known, else when Settle gives it.
void WhenKnown(World& world, std::function<void(bool families)> then);

}  // namespace tb::audience
