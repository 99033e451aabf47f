// The parental gate: a grown-up's task before any address leaves the app under the families
// treatment. It sits at the one door every address goes through (SystemServices::OpenUrl),
// so every link of every scene is covered: the menus' store and more-games pages, the
// privacy page, the promo tiles.
//
// A question in words ("What is thirteen times seven?": a sum of two numbers from 11 to 49,
// or a product of a number from 11 to 19 and one from 3 up, under 100), answered on a
// number pad. A right answer opens the
// address; a wrong one opens nothing and asks a fresh question; the close control gives up.
// Questions come from a generator of the gate's own, seeded from the world's seed, so a
// seeded run asks the same questions and the game's own dice are not moved.
//
// Trace: {"kind": "gate", "step": "shown", "question": "..."} each time a question is put,
// then "passed" (the "url" line follows), "failed" or "closed".
//
// While the families treatment is not known yet (a mixed audience before its answer) the
// gate stands too; under the general treatment the door lets everything through.
#pragma once

#include <random>
#include <string>

namespace tb {
class World;
}

namespace tb::audience {

// A gate question and its answer.
struct GateQuestion {
  std::string words;  // "What is twenty-three plus eighteen?"
  int answer = 0;
};
GateQuestion MakeQuestion(std::mt19937& dice);
// "seven", "twenty-three", "ninety-nine"; 0 to 99.
std::string NumberWords(int n);

// Puts the gate at the door of the world's system services (and of any that take over
// from them with SystemServices::WireLike).
void InstallGate(World& world);

}  // namespace tb::audience
