/*
 * Runs a scene that shows one board of a list, picked by an index kept in the prefs. Start reads
 * the index and sets up the label, sound and tutorial; setColor applies a colour and goes on to
 * the popping through nextButton. nextLevel and goNext only change prefs and reload the scene, so
 * the new board appears when Start runs again. Other commands leave for another scene, and goHome
 * and goBack first record whether an ad is owed.
 */
#include "modes/popit/game_manager.h"

#include <string>

#include "ads/handler.h"
#include "app/scene_flow.h"
#include "app/sound_handler.h"
#include "engine/registry.h"
#include "modes/popit/level_handling.h"
#include "modes/popit/object_switch.h"
#include "modes/popit/popit_prefs.h"

namespace toybox {

using popit::SetActive;

void GameManager::Created() {
  // A later manager replaces an earlier one here, so the statics hold the one created last.
  world().Statics<Statics>().instance = this;
}

std::int32_t GameManager::BoardIndex(std::int32_t stored, std::size_t boards) {
  // Alternating nextLevel (wraps from 18 only) and goNext (wraps from 45) can store an index
  // past the end of a shorter board list; wrap it in rather than leave the scene without a
  // board.
  if (boards == 0) return -1;
  // C++ gives a negative remainder for a negative index, hence the added n and the second
  // remainder. With 19 boards, 20 gives 1 and -1 gives 18. The 64-bit type keeps the sum from
  // overflowing.
  const auto n = static_cast<std::int64_t>(boards);
  return static_cast<std::int32_t>(((std::int64_t{stored} % n) + n) % n);
}

void GameManager::Start() {
  tb::Prefs& prefs = world().prefs();
  // Every board is switched off first, so one left active in the scene cannot show beside the
  // chosen one.
  for (const tb::ObjectRef& board : allFidgets) SetActive(board, false);
  const std::int32_t board = BoardIndex(prefs.GetInt(popit::kFidgetKey, 0), allFidgets.size());
  // The index is negative only when the list is empty, and then no board is shown.
  if (board >= 0) SetActive(allFidgets[static_cast<std::size_t>(board)], true);

  if (SoundHandler* holder = SoundHandler::instance(world())) {
    if (prefs.GetInt(popit::kSoundKey, 0) != 0) holder->mainMenuSoundSet(0);
  }
  if (tb::Text* label = levelNo.get()) {
    label->text = "Level No " + std::to_string(prefs.GetInt(popit::kLevelKey, popit::kFirstLevel));
  }
  if (popit::TutorialRunning(prefs)) SetActive(tutorialTask1, true);
  Handler::SetMusicVolume(world(), kMusicVolume);
}

void GameManager::Update() {
  if (tb::Material* m = bg.get()) {
    const float t = static_cast<float>(world().clock().game_time);
    // Worked out from the total game time, not added up per frame, so the scroll speed does not
    // depend on the frame rate.
    m->SetTextureOffset(tb::Material::kMainTex, {0.0f, t * kBackgroundScrollSpeed});
  }
}

void GameManager::setColor(std::int32_t ID) {
  // A colour button passing an ID that the lists do not hold is a content slip; the press
  // is ignored rather than read past the lists.
  if (ID < 0 || static_cast<std::size_t>(ID) >= allTextures.size() ||
      static_cast<std::size_t>(ID) >= textureColors.size()) {
    world().log().Warning("POPIT: colour " + std::to_string(ID) + " is not in the colour lists");
    return;
  }
  const auto index = static_cast<std::size_t>(ID);
  LevelHandling* handler = LevelHandling::instance(world());
  // The handler and both materials are optional: a missing one skips its own part, and the press
  // still goes on to nextButton.
  if (handler) {
    if (tb::Material* m = handler->fidgetMaterial.get()) {
      m->SetTexture(tb::Material::kMainTex, allTextures[index].name());
    }
  }
  if (tb::Material* m = PopParticleMaterial.get()) {
    m->SetColor(tb::Material::kTintColor, textureColors[index]);
  }
  if (SoundHandler* holder = SoundHandler::instance(world())) {
    SoundHandler::PlaySource(holder->TaskSound);
  }
  if (handler) {
    if (tb::Tween* shake = handler->shakeObj.get()) shake->RestartAll();
  }
  world().system().Vibrate();
  // nextButton plays TaskSound and vibrates too, because it is also a command that can run without
  // a colour press.
  nextButton();
}

void GameManager::nextButton() {
  if (LevelHandling* handler = LevelHandling::instance(world())) {
    SetActive(handler->objectImages, false);
    SetActive(handler->Puzzle, false);
    SetActive(handler->popIt, true);
  }
  // The colour step is done: its panel and the "puzzle done" banner leave the screen, so
  // a second tap cannot run the colour step again over the popping.
  SetActive(colorPanel, false);
  SetActive(levelPanel, false);
  if (SoundHandler* holder = SoundHandler::instance(world())) {
    SoundHandler::PlaySource(holder->TaskSound);
  }
  world().system().Vibrate();
  // During the tutorial this step ends task 2 and brings up task 4.
  if (popit::TutorialRunning(world().prefs())) {
    SetActive(tutorialTask2, false);
    SetActive(tutorialTask4, true);
  }
}

// Swaps the play screen for the finish screen. The stored board and level stay as they are until
// nextLevel or goNext changes them.
void GameManager::onComplete() {
  SetActive(levelComplete, true);
  SetActive(completeGameplay, false);
  SetActive(ParticlesLevelComplete, true);
  SetActive(mainCanvas, false);
}

void GameManager::nextLevel() {
  tb::Prefs& prefs = world().prefs();
  const std::int32_t board = prefs.GetInt(popit::kFidgetKey, 0);
  // Only an exact match wraps. An index of 19, which goNext can store, goes on to 20, and
  // BoardIndex folds it into the list on the next Start.
  prefs.SetInt(popit::kFidgetKey, board == kNextLevelLastBoard ? 0 : board + 1);
  // The level number keeps counting up when the board wraps, so the two drift apart.
  prefs.SetInt(popit::kLevelKey, prefs.GetInt(popit::kLevelKey, popit::kFirstLevel) + 1);
  world().LoadScene(world().active_scene_name());
}

void GameManager::goNext() {
  tb::Prefs& prefs = world().prefs();
  const std::int32_t board = prefs.GetInt(popit::kFidgetKey, 0);
  // Anything at or past the last board wraps, so a 46 left by nextLevel also returns to 0. The
  // level number is not touched here.
  prefs.SetInt(popit::kFidgetKey, board >= kGoNextLastBoard ? 0 : board + 1);
  world().LoadScene(world().active_scene_name());
}

void GameManager::restart() {
  world().LoadScene(world().active_scene_name());
}

void GameManager::mainMenu() {
  HomeHandOff(world());
}

void GameManager::back() {
  world().LoadScene(scene::kModeSelection);
}

void GameManager::goHome() {
  // Written before the load, so the value is in place when the next scene starts.
  world().prefs().SetInt(kShowAdsKey, kNothingOwed);
  world().LoadScene(kHomeScenePosition);
}

void GameManager::goBack() {
  world().prefs().SetInt(kShowAdsKey, kAdOwed);
  world().LoadScene(kBackScenePosition);
}

void GameManager::removeAds() {
  // The flag is stored even when no Handler is found; only hiding the banners needs one.
  world().prefs().SetInt(kRemoveAdsFlagKey, 1);
  if (Handler* ads = Handler::Find(world())) {
    ads->Hide_SmallBanner1Event();
    ads->Hide_SmallBanner2Event();
  }
}

void GameManager::Register(tb::ComponentRegistry& r) {
  r.Add<GameManager>(kTypeName)
      .Field("allFidgets", &GameManager::allFidgets)
      .Field("allTextures", &GameManager::allTextures)
      .Field("textureColors", &GameManager::textureColors)
      .Field("PopParticleMaterial", &GameManager::PopParticleMaterial)
      .Field("bg", &GameManager::bg)
      .Field("levelNo", &GameManager::levelNo)
      .Field("colorPanel", &GameManager::colorPanel)
      .Field("levelPanel", &GameManager::levelPanel)
      .Field("tutorialTask1", &GameManager::tutorialTask1)
      .Field("tutorialTask2", &GameManager::tutorialTask2)
      .Field("tutorialTask4", &GameManager::tutorialTask4)
      .Field("completeParticles", &GameManager::completeParticles)
      .Field("levelComplete", &GameManager::levelComplete)
      .Field("completeGameplay", &GameManager::completeGameplay)
      .Field("ParticlesLevelComplete", &GameManager::ParticlesLevelComplete)
      .Field("mainCanvas", &GameManager::mainCanvas)
      .Command("setColor", &GameManager::setColor)
      .Command("nextButton", &GameManager::nextButton)
      .Command("nextLevel", &GameManager::nextLevel)
      .Command("goNext", &GameManager::goNext)
      .Command("restart", &GameManager::restart)
      .Command("mainMenu", &GameManager::mainMenu)
      .Command("back", &GameManager::back)
      .Command("goHome", &GameManager::goHome)
      .Command("goBack", &GameManager::goBack)
      .Command("removeAds", &GameManager::removeAds)
      .Command("onComplete", &GameManager::onComplete);
}

}  // namespace toybox
