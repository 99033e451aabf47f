/*
 * Maps a drag tool's object name to what happens when it is pressed and released. Both entry
 * points look the name up in one constant table and call the row's function, which reaches the
 * tool's parts by child index through helpers that accept null. Nothing is remembered here between
 * press and release, so a release function acts the same whether or not a press came before it.
 */
#include "modes/toys/tool_effects.h"

#include <array>

#include "engine/object.h"
#include "modes/toys/toy_parts.h"

namespace toybox::toys {

namespace {

using Effect = void (*)(tb::GameObject&);

struct Row {
  std::string_view name;
  Effect press;    // null: nothing on press
  Effect release;  // null: nothing on release
};

// Bulbs keep their particles on child 1 and the switched part on child 0. The pipe pair below uses
// the opposite order, so the two pairs are not interchangeable.
void BulbOn(tb::GameObject& t) {
  PlayParticles(Child(&t, 1));
  SetActive(Child(&t, 0), true);
}
void BulbOff(tb::GameObject& t) {
  StopParticles(Child(&t, 1));
  SetActive(Child(&t, 0), false);
}
void PipeOn(tb::GameObject& t) {
  PlayParticles(Child(&t, 0));
  SetActive(Child(&t, 1), true);
}
void PipeOff(tb::GameObject& t) {
  StopParticles(Child(&t, 0));
  SetActive(Child(&t, 1), false);
}
void RotateOn(tb::GameObject& t) {
  RestartTweens(Child(&t, 0), "Rotate");
}
void Rotate1On(tb::GameObject& t) {
  RestartTweens(Child(&t, 0), "Rotate1");
}
void ChildPause(tb::GameObject& t) {
  PauseTweens(Child(&t, 0));
}
void ChildParticlesOn(tb::GameObject& t) {
  PlayParticles(Child(&t, 0));
}
void ChildParticlesOff(tb::GameObject& t) {
  StopParticles(Child(&t, 0));
}
void BlowerOn(tb::GameObject& t) {
  SetActive(Child(&t, 0), true);
  RestartTweens(Child(&t, 0), "Rotate1");
  SetBoxCollider2DEnabled(Child(&t, 1), true);
}
void BlowerOff(tb::GameObject& t) {
  PauseTweens(Child(&t, 0));
  SetBoxCollider2DEnabled(Child(&t, 1), false);
}
void BottleOn(tb::GameObject& t) {
  PlayParticles(Child(&t, 0));
  SetBoxCollider2DEnabled(Child(&t, 1), true);
}
void BottleOff(tb::GameObject& t) {
  StopParticles(Child(&t, 0));
  SetBoxCollider2DEnabled(Child(&t, 1), false);
}
// The tween sits two levels down; the outer lookup passes a null through, so a missing middle
// child ends in no effect.
void NailOn(tb::GameObject& t) {
  RestartTweens(Child(Child(&t, 0), 0), "Rotate");
}
void NailOff(tb::GameObject& t) {
  PauseTweens(Child(Child(&t, 0), 0));
}
void BrushOn(tb::GameObject& t) {
  SetActive(Child(&t, 0), true);
  PlayParticles(Child(&t, 0));
}
void BrushOff(tb::GameObject& t) {
  SetActive(Child(&t, 0), false);
  StopParticles(Child(&t, 0));
}
// Acts on the tool itself, not on a child. The row has no press function, so nothing in this table
// starts these tweens.
void KnifeOff(tb::GameObject& t) {
  PauseTweens(&t);
}
void TubeOff(tb::GameObject& t) {
  SetActive(Child(&t, 0), false);
}

// In the order the release step goes through them.
constexpr std::array<Row, 18> kRows = {{
    {"b1", BulbOn, BulbOff},
    {"b2", BulbOn, BulbOff},
    {"b3", BulbOn, BulbOff},
    {"b4", BulbOn, BulbOff},
    {"b5", BulbOn, BulbOff},
    {"b6", BulbOn, BulbOff},
    {"Knife", nullptr, KnifeOff},
    {"Teuser", RotateOn, ChildPause},
    {"Mainbottle", ChildParticlesOn, ChildParticlesOff},
    {"pipe", PipeOn, PipeOff},
    {"pipe1", PipeOn, PipeOff},
    {"Soap", ChildParticlesOn, ChildParticlesOff},
    {"Blower", BlowerOn, BlowerOff},
    {"Picker", Rotate1On, ChildPause},
    {"Bottle", BottleOn, BottleOff},
    {"nailcutter", NailOn, NailOff},
    {"tube", nullptr, TubeOff},
    {"brush", BrushOn, BrushOff},
}};

// The result points into the constant table and stays valid for the whole run; null means the name
// has no row.
const Row* FindRow(std::string_view name) {
  for (const Row& r : kRows) {
    if (r.name == name) return &r;
  }
  return nullptr;
}

}  // namespace

// The size test comes first so that both index reads stay in bounds. "b6" passes; "b7", "B1" and
// "b10" do not.
bool IsBulbTool(std::string_view name) {
  return name.size() == 2 && name[0] == 'b' && name[1] >= '1' && name[1] <= '6';
}

// A tool passes this test for just one value of `bulbs`, so calling once with true and once with
// false still runs its press function at most once.
void PressEffects(tb::GameObject& tool, bool bulbs) {
  if (IsBulbTool(tool.name()) != bulbs) return;
  if (const Row* r = FindRow(tool.name()); r && r->press) r->press(tool);
}

void ReleaseEffects(tb::GameObject& tool) {
  if (const Row* r = FindRow(tool.name()); r && r->release) r->release(tool);
}

}  // namespace toybox::toys
