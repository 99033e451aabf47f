/*
 * Keeps one audience state per world and tells the rest of the game whether the families treatment
 * applies. Begin sets the state at start-up; if the treatment is still open, WhenKnown queues
 * callbacks until Settle records the answer, traces it and runs them in order. There is no locking
 * here, so calls for one world must not overlap.
 */
#include "services/audience/audience.h"

#include <utility>

#include "engine/world.h"

namespace tb::audience {
namespace {

void TraceLine(World& world) {
  const AudienceState& s = State(world);
  if (!world.trace().enabled()) return;
  nlohmann::ordered_json fields{{"audience", ToString(s.audience)}};
  // null while a mixed audience's answer is awaited
  fields["families"] = s.families ? nlohmann::ordered_json(*s.families) : nullptr;
  world.trace().Emit("audience", std::move(fields));
}

}  // namespace

const char* ToString(Audience audience) {
  switch (audience) {
    case Audience::General:
      return "general";
    case Audience::Children:
      return "children";
    case Audience::Mixed:
      return "mixed";
  }
  return "general";
}

// Matches the exact, case-sensitive names from ToString; a new audience must be added to this list
// too.
std::optional<Audience> ParseAudience(std::string_view text) {
  for (Audience a : {Audience::General, Audience::Children, Audience::Mixed}) {
    if (text == ToString(a)) return a;
  }
  return std::nullopt;
}

int Protection(Audience audience) {
  switch (audience) {
    case Audience::General:
      return 0;
    case Audience::Mixed:
      return 1;
    case Audience::Children:
      return 2;
  }
  return 0;
}

ads::RequestTags TagsFor(bool families) {
  return {families, families};
}

AudienceState& State(World& world) {
  return world.Statics<AudienceState>();
}

bool Families(World& world) {
  return State(world).families.value_or(true);
}

// Runs no callbacks and writes no trace line. Call it before WhenKnown: a fresh state already
// counts as known, with families false.
void Begin(World& world, Audience audience, std::optional<bool> families) {
  AudienceState& s = State(world);
  s.audience = audience;
  s.families = families;
}

void Announce(World& world) {
  TraceLine(world);
}

void Settle(World& world, bool families) {
  AudienceState& s = State(world);
  if (s.families) return;
  // Set before the callbacks run, so a WhenKnown made inside one is answered at once.
  s.families = families;
  TraceLine(world);
  // Callbacks may wait for more; take the list first.
  auto waiting = std::move(s.waiting);
  s.waiting.clear();
  for (auto& then : waiting) then(families);
}

void WhenKnown(World& world, std::function<void(bool families)> then) {
  AudienceState& s = State(world);
  if (s.families) {
    then(*s.families);
    return;
  }
  s.waiting.push_back(std::move(then));
}

}  // namespace tb::audience
