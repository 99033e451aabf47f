/*
 * Carries a board from its last locked piece to the colour choice. Pieces find the handler through
 * the world's Statics slot, which Enabled fills, raise elementCount and call taskOneComplete. When
 * the count matches, a timed sequence plays the shake and sound, then has GameManager's panels
 * shown.
 */
#include "modes/popit/level_handling.h"

#include "app/sound_handler.h"
#include "engine/material.h"
#include "engine/registry.h"
#include "modes/popit/game_manager.h"
#include "modes/popit/object_switch.h"
#include "modes/popit/popit_prefs.h"

namespace toybox {

void LevelHandling::Enabled() {
  world().Statics<Statics>().instance = this;
}

void LevelHandling::Disabled() {
  // The material is shared for the whole run: drop the chosen colour so the next board
  // (or the next visit) starts without it.
  if (tb::Material* m = fidgetMaterial.get()) m->SetTexture(tb::Material::kMainTex, "");
}

void LevelHandling::taskOneComplete() {
  // The test is for equality, so the count must be raised before each call: with totalElements at
  // 3, the calls at 1 and 2 do nothing and the one at 3 starts the sequence.
  if (elementCount == totalElements) StartSequence(PuzzleDone());
}

tb::Sequence LevelHandling::PuzzleDone() {
  co_await tb::seconds(0.5);
  if (tb::Tween* shake = shakeObj.get()) shake->PlayAll();
  if (SoundHandler* holder = SoundHandler::instance(world())) {
    SoundHandler::PlaySource(holder->TaskSound);
  }
  co_await tb::seconds(0.5);
  // The controller is looked up after the waits, so the panels switched are those of the
  // controller live at that moment.
  if (GameManager* game = GameManager::instance(world())) {
    popit::SetActive(game->colorPanel, true);
    popit::SetActive(game->levelPanel, true);
    if (popit::TutorialRunning(world().prefs())) popit::SetActive(game->tutorialTask2, true);
  }
}

void LevelHandling::Register(tb::ComponentRegistry& r) {
  r.Add<LevelHandling>(kTypeName)
      .Field("totalElements", &LevelHandling::totalElements)
      .Field("shakeObj", &LevelHandling::shakeObj)
      .Field("fidgetMaterial", &LevelHandling::fidgetMaterial)
      .Field("objectImages", &LevelHandling::objectImages)
      .Field("Puzzle", &LevelHandling::Puzzle)
      .Field("popIt", &LevelHandling::popIt)
      .Command("taskOneComplete", &LevelHandling::taskOneComplete);
}

}  // namespace toybox
