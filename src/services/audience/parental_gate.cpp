#include "services/audience/parental_gate.h"

#include <memory>
#include <optional>
#include <utility>

#include "engine/system_services.h"
#include "engine/world.h"
#include "services/audience/audience.h"
#include "services/audience/audience_screen.h"
#include "services/audience/keypad.h"

namespace tb::audience {
namespace {

// Answers have at most two digits; a third typed is ignored.
constexpr std::size_t kAnswerDigits = 2;
// Told apart from the world's seed so the gate's questions are not the game's first dice.
constexpr std::uint32_t kGateSeedMix = 0x6a7e5eedu;

struct Gate {
  std::mt19937 dice;
  std::string address;  // waiting to open
  GateQuestion question;
};

void Trace(World& world, std::string_view step, const std::string* question = nullptr) {
  if (!world.trace().enabled()) return;
  nlohmann::ordered_json f{{"step", step}};
  if (question) f["question"] = *question;
  world.trace().Emit("gate", std::move(f));
}

void Ask(World& world, const std::shared_ptr<Gate>& gate) {
  gate->question = MakeQuestion(gate->dice);
  AudienceScreen& screen = Screen(world);
  AudienceScreen::Shown shown;
  shown.kind = AudienceScreen::Kind::Gate;
  shown.question = gate->question.words;
  shown.since = world.clock().real_time;
  if (screen.shown && screen.shown->kind == AudienceScreen::Kind::Gate) {
    // A fresh question on the same gate: it stays where it was, so the pad does not lock up
    // again; the entry box shakes.
    shown.since = screen.shown->since;
    shown.refusals = screen.shown->refusals + 1;
    shown.refused_at = world.clock().real_time;
    screen.shown = std::move(shown);
  } else {
    Show(world, std::move(shown));
  }
  Trace(world, "shown", &gate->question.words);
}

// The press handler stays (it runs now, and does nothing once nothing is shown).
void Hide(World& world) {
  Show(world, std::nullopt);
}

void Press(World& world, const std::shared_ptr<Gate>& gate, std::string_view name) {
  AudienceScreen& screen = Screen(world);
  if (!screen.shown || screen.shown->kind != AudienceScreen::Kind::Gate) return;
  const std::optional<Control> c = FindControl(world, name);
  if (!c) return;
  switch (c->role) {
    case Control::Role::Backdrop:
      return;
    case Control::Role::Digit:
      TypeDigit(screen.shown->entry, c->digit, kAnswerDigits);
      return;
    case Control::Role::Delete:
      DeleteDigit(screen.shown->entry);
      return;
    case Control::Role::Close:
      gate->address.clear();
      Hide(world);
      Trace(world, "closed");
      return;
    case Control::Role::Ok:
      break;
  }
  const std::optional<int> typed = EntryValue(screen.shown->entry);
  if (!typed) return;  // nothing typed yet: nothing to judge
  if (*typed != gate->question.answer) {
    Trace(world, "failed");
    Ask(world, gate);
    return;
  }
  const std::string address = std::move(gate->address);
  gate->address.clear();
  Hide(world);
  Trace(world, "passed");
  world.system().OpenPastDoor(address);
}

}  // namespace

std::string NumberWords(int n) {
  static constexpr const char* kSmall[] = {
      "zero",     "one",     "two",     "three",     "four",     "five",    "six",
      "seven",    "eight",   "nine",    "ten",       "eleven",   "twelve",  "thirteen",
      "fourteen", "fifteen", "sixteen", "seventeen", "eighteen", "nineteen"};
  static constexpr const char* kTens[] = {"",      "",      "twenty",  "thirty", "forty",
                                          "fifty", "sixty", "seventy", "eighty", "ninety"};
  if (n < 0 || n > 99) return std::to_string(n);
  if (n < 20) return kSmall[n];
  std::string words = kTens[n / 10];
  if (n % 10) words += std::string("-") + kSmall[n % 10];
  return words;
}

GateQuestion MakeQuestion(std::mt19937& dice) {
  auto roll = [&dice](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(dice); };
  if (roll(0, 1) == 0) {
    // A teen times a small number: beyond the times tables a young reader may know by heart.
    const int a = roll(11, 19), b = roll(3, 99 / a);
    return {"What is " + NumberWords(a) + " times " + NumberWords(b) + "?", a * b};
  }
  const int a = roll(11, 49), b = roll(11, 49);
  return {"What is " + NumberWords(a) + " plus " + NumberWords(b) + "?", a + b};
}

void InstallGate(World& world) {
  auto gate = std::make_shared<Gate>();
  gate->dice.seed(world.random().seed() ^ kGateSeedMix);
  world.system().SetDoor([&world, gate](std::string_view address) {
    if (!Families(world)) return false;
    AudienceScreen& screen = Screen(world);
    if (screen.shown) {
      // Something is asking already (this gate, or the age screen); a second address
      // asked meanwhile is not queued behind it.
      world.log().Info("GATE: " + std::string(address) + " not opened: a screen is up already");
      return true;
    }
    gate->address = std::string(address);
    screen.press = [&world, gate](std::string_view name) { Press(world, gate, name); };
    Ask(world, gate);
    return true;
  });
}

}  // namespace tb::audience
