#include "services/audience/age_screen.h"

#include <chrono>
#include <string>

#include "engine/world.h"
#include "services/audience/audience.h"
#include "services/audience/audience_screen.h"
#include "services/audience/keypad.h"

namespace tb::audience {
namespace {

// An age has up to three digits, a birth year four.
constexpr std::size_t kEntryDigits = 4;
constexpr int kOldest = 120;
constexpr int kFamiliesBelow = 13;

int ThisYear() {
  using namespace std::chrono;
  return static_cast<int>(year_month_day(floor<days>(system_clock::now())).year());
}

void Press(World& world, std::string_view name) {
  AudienceScreen& screen = Screen(world);
  if (!screen.shown || screen.shown->kind != AudienceScreen::Kind::Age) return;
  const std::optional<Control> c = FindControl(world, name);
  if (!c) return;
  std::string& entry = screen.shown->entry;
  switch (c->role) {
    case Control::Role::Digit:
      TypeDigit(entry, c->digit, kEntryDigits);
      return;
    case Control::Role::Delete:
      DeleteDigit(entry);
      return;
    case Control::Role::Ok:
      break;
    default:
      return;
  }
  if (entry.empty()) return;
  const std::optional<bool> under13 = Under13(entry, ThisYear());
  if (!under13) {
    // Not an age or a year: the box empties and shakes, and the question stays.
    entry.clear();
    ++screen.shown->refusals;
    screen.shown->refused_at = world.clock().real_time;
    return;
  }
  world.prefs().SetInt(kAgeAnswerKey, *under13 ? 1 : 0);
  Show(world, std::nullopt);  // the press handler (running now) stays, idle
  Settle(world, *under13);
}

}  // namespace

std::optional<bool> Under13(std::string_view entry, int this_year) {
  if (entry.empty() || entry.size() > kEntryDigits) return std::nullopt;
  int v = 0;
  for (char c : entry) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + (c - '0');
  }
  if (entry.size() < 4) {
    if (v < 1 || v > kOldest) return std::nullopt;
    return v < kFamiliesBelow;
  }
  if (v > this_year || v < this_year - kOldest) return std::nullopt;
  // Born in `v`: this_year - v - 1 years old before the birthday, this_year - v after.
  return this_year - v - 1 < kFamiliesBelow;
}

void AskAge(World& world) {
  AudienceScreen::Shown shown;
  shown.kind = AudienceScreen::Kind::Age;
  shown.since = world.clock().real_time;
  Show(world, std::move(shown));
  Screen(world).press = [&world](std::string_view name) { Press(world, name); };
}

}  // namespace tb::audience
