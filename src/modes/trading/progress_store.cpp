/*
 * Keeps the trading progress as integers in the world's prefs and caches none of them, so a getter
 * sees the latest write. On start the store publishes itself and seeds the keys if needed, then
 * reads the saved level and turns on that level's content. Skipping a level and resetting both
 * write keys and then reload the scene, because the shown content is chosen during start.
 */
#include "modes/trading/progress_store.h"

#include <limits>
#include <string>

#include "ads/handler.h"
#include "engine/object.h"
#include "engine/registry.h"
#include "modes/trading/trading_keys.h"

namespace toybox {

namespace {
// Appends the number to the prefix, so skin 3 is saved under "skin3". The number is not held to
// the range 0 to 8.
std::string SkinKey(std::int32_t n) {
  return trading::kSkinKeyPrefix + std::to_string(n);
}
}  // namespace

// An absent key and a saved 0 look the same here; both mean the first level.
std::int32_t gamemanager::SavedLevel(tb::World& world) {
  return world.prefs().GetInt(trading::kLevelKey, 0);
}

// Only writes the key: the screen changes once the caller reloads the scene. An absent key counts
// as 0, so the first raise saves 1. The number of levels is no limit here, so the saved value can
// pass the last content object.
void gamemanager::RaiseLevel(tb::World& world) {
  const std::int32_t level = SavedLevel(world);
  if (level < std::numeric_limits<std::int32_t>::max()) {
    world.prefs().SetInt(trading::kLevelKey, level + 1);
  }
}

// The newest store takes over the shared reference, unlike UiManager, where the first live one
// keeps it. The keys are seeded here so that they exist by the time Start reads the level.
void gamemanager::Created() {
  world().Statics<Statics>().instance = this;
  onstartfirsttime();
}

void gamemanager::Start() {
  instantiateLevel();
  Handler::SetMusicVolume(world(), kMusicVolume);
}

// With both keys reported in one frame the reset runs first, so N then raises the fresh 0 and
// level 1 is saved.
void gamemanager::Update() {
  const tb::Input& input = world().input();
  if (input.KeyPressed("A")) resetall();
  if (input.KeyPressed("N")) {
    RaiseLevel(world());
    ReloadScene();
  }
}

void gamemanager::ReloadScene() {
  world().LoadScene(world().active_scene_position());
}

// Runs its body only while "firsttime" is absent, so saved progress survives later starts. Count
// begins at 1 and skin 0 is set to 1, while the other seeded keys get 0. The "menu" key and the
// pop-it "Level" are left as they are.
void gamemanager::onstartfirsttime() {
  tb::Prefs& prefs = world().prefs();
  if (prefs.HasKey(trading::kFirstTimeKey)) return;
  prefs.SetInt(trading::kCountKey, 1);
  prefs.SetInt(trading::kCoinKey, 0);
  prefs.SetInt(trading::kLevelKey, 0);
  prefs.SetInt(trading::kPlayerCounterKey, 0);
  // The stored 0 carries no meaning: HasKey tests for presence, and resetall deletes the key to
  // make the setup run again.
  prefs.SetInt(trading::kFirstTimeKey, 0);
  prefs.SetInt(trading::kPourcentageKey, 0);
  prefs.SetInt(trading::kActivSkinKey, 0);
  prefs.SetInt(SkinKey(0), 1);
  // Starts at 1 because skin 0 was set just above; with kSkinCount at 9 this writes "skin1" to
  // "skin8".
  for (std::int32_t n = 1; n < trading::kSkinCount; ++n) prefs.SetInt(SkinKey(n), 0);
}

// Turns on one content object and hides none, relying on all of them starting hidden. Calling it
// again after a level change would therefore add the new content to the old; a scene reload avoids
// that. With 5 entries, level 4 shows the last one and level 5 shows nothing.
void gamemanager::instantiateLevel() {
  const std::int32_t level = getLevel();
  // A negative level (a hand-edited store) shows nothing, like one past the last level.
  if (level >= 0 && static_cast<std::size_t>(level) < LevelsContenu.size()) {
    // An entry whose reference is empty or whose object is gone is skipped.
    if (tb::GameObject* content = LevelsContenu[static_cast<std::size_t>(level)].get()) {
      content->SetActive(true);
    }
  }
  world().log().Info(std::to_string(LevelsContenu.size()));
  world().log().Info(std::to_string(level));
}

// Writes most starting values at once, but not playerCounter, which returns to 0 when the reloaded
// store seeds the keys. The "menu" key and the pop-it "Level" keep their values through a reset.
void gamemanager::resetall() {
  tb::Prefs& prefs = world().prefs();
  prefs.SetInt(trading::kCountKey, 1);
  prefs.SetInt(trading::kCoinKey, 0);
  prefs.DeleteKey(trading::kFirstTimeKey);
  prefs.SetInt(trading::kPourcentageKey, 0);
  prefs.SetInt(trading::kLevelKey, 0);
  prefs.SetInt(SkinKey(0), 1);
  prefs.SetInt(trading::kActivSkinKey, 0);
  for (std::int32_t n = 1; n < trading::kSkinCount; ++n) prefs.SetInt(SkinKey(n), 0);
  // The reloaded store finds "firsttime" gone and sets up every key again.
  ReloadScene();
}

// Reads the pop-it "Level", not the trading "level". HasKey tells an absent key from a saved 0:
// the first loads scene position 1, the second position 0.
void gamemanager::LevelToLoad() {
  tb::Prefs& prefs = world().prefs();
  // A position outside the scene list is refused (and logged) by the scene loader.
  if (prefs.HasKey(trading::kSceneLevelKey)) {
    world().LoadScene(prefs.GetInt(trading::kSceneLevelKey, 0));
  } else {
    world().LoadScene(kDefaultScenePosition);
  }
}

std::int32_t gamemanager::getLevel() const {
  return SavedLevel(world());
}
// Saves the number as given, negative or too large included; instantiateLevel does the range check
// when it reads the level back.
void gamemanager::setLevel(std::int32_t nbr) {
  world().prefs().SetInt(trading::kLevelKey, nbr);
}
// Gives 0 if the key is absent, although the first-start setup stores 1.
std::int32_t gamemanager::getcountActive() const {
  return world().prefs().GetInt(trading::kCountKey, 0);
}
void gamemanager::setcountActive(std::int32_t nbr) {
  world().prefs().SetInt(trading::kCountKey, nbr);
}
std::int32_t gamemanager::getcoin() const {
  return world().prefs().GetInt(trading::kCoinKey, 0);
}
void gamemanager::setcoin(std::int32_t nbr) {
  world().prefs().SetInt(trading::kCoinKey, nbr);
}
std::int32_t gamemanager::getplayerCounter() const {
  return world().prefs().GetInt(trading::kPlayerCounterKey, 0);
}
void gamemanager::setplayerCounter(std::int32_t nbr) {
  world().prefs().SetInt(trading::kPlayerCounterKey, nbr);
}
std::int32_t gamemanager::getpourcentage() const {
  return world().prefs().GetInt(trading::kPourcentageKey, 0);
}
void gamemanager::setpourcentage(std::int32_t pourcentage) {
  world().prefs().SetInt(trading::kPourcentageKey, pourcentage);
}
std::int32_t gamemanager::getactivSkin() const {
  return world().prefs().GetInt(trading::kActivSkinKey, 0);
}
void gamemanager::setactivSkin(std::int32_t activSkin) {
  world().prefs().SetInt(trading::kActivSkinKey, activSkin);
}
std::int32_t gamemanager::getskin(std::int32_t numSkin) const {
  return world().prefs().GetInt(SkinKey(numSkin), 0);
}
// Writes this one skin's key; the other skins and the active skin number stay unchanged.
void gamemanager::setskin(std::int32_t numSkin, std::int32_t active) {
  world().prefs().SetInt(SkinKey(numSkin), active);
}
// The setup never writes this key, so it reads 0 until setMenuActive has saved a value.
std::int32_t gamemanager::getMenuActive() const {
  return world().prefs().GetInt(trading::kMenuKey, 0);
}
void gamemanager::setMenuActive(std::int32_t nbr) {
  world().prefs().SetInt(trading::kMenuKey, nbr);
}

// The strings are the names under which the registry knows the fields and commands, so they have
// to stay in step with the content that uses them.
void gamemanager::Register(tb::ComponentRegistry& r) {
  r.Add<gamemanager>(kTypeName)
      .Field("startpanel", &gamemanager::startpanel)
      .Field("gamePlaypanel", &gamemanager::gamePlaypanel)
      .Field("winpanel", &gamemanager::winpanel)
      .Field("losepanel", &gamemanager::losepanel)
      .Field("messagepanel", &gamemanager::messagepanel)
      .Field("win", &gamemanager::win)
      .Field("lose", &gamemanager::lose)
      .Field("effect1", &gamemanager::effect1)
      .Field("effect2", &gamemanager::effect2)
      .Field("enemydieEffect", &gamemanager::enemydieEffect)
      .Field("obstacleEffect", &gamemanager::obstacleEffect)
      .Field("wineffect", &gamemanager::wineffect)
      .Field("playerCounterGameplay", &gamemanager::playerCounterGameplay)
      .Field("plauerCounterWin", &gamemanager::plauerCounterWin)
      .Field("newbestTxt", &gamemanager::newbestTxt)
      .Field("goalsizetxt", &gamemanager::goalsizetxt)
      .Field("LevelsContenu", &gamemanager::LevelsContenu)
      .Field("obj", &gamemanager::obj)
      .Field("playerNum", &gamemanager::playerNum)
      .Field("enemyNum", &gamemanager::enemyNum)
      .Field("enemVsPlayer", &gamemanager::enemVsPlayer)
      .Field("sizegoal", &gamemanager::sizegoal)
      .Field("p1", &gamemanager::p1)
      .Field("p2", &gamemanager::p2)
      .Command("onstartfirsttime", &gamemanager::onstartfirsttime)
      .Command("instantiateLevel", &gamemanager::instantiateLevel)
      .Command("resetall", &gamemanager::resetall)
      .Command("LevelToLoad", &gamemanager::LevelToLoad)
      .Command("setLevel", &gamemanager::setLevel)
      .Command("setcountActive", &gamemanager::setcountActive)
      .Command("setcoin", &gamemanager::setcoin)
      .Command("setplayerCounter", &gamemanager::setplayerCounter)
      .Command("setpourcentage", &gamemanager::setpourcentage)
      .Command("setactivSkin", &gamemanager::setactivSkin)
      .Command("setskin", &gamemanager::setskin)
      .Command("setMenuActive", &gamemanager::setMenuActive);
}

}  // namespace toybox
