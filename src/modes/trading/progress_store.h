// The trading progress store: sets up the trading keys on the very first start, shows the
// saved level's content, holds the item templates the hands fetch and the win particles,
// and reads and writes the saved keys. Keys A (reset) and N (skip a level) are shortcuts.
//
// Not to be confused with the pop-it controller GameManager: the trading level is "level",
// the pop-it one "Level".
#pragma once

#include <cstdint>
#include <vector>

#include "engine/component.h"
#include "engine/field_codec.h"
#include "engine/particles.h"
#include "engine/ui.h"
#include "engine/world.h"

namespace tb {
class ComponentRegistry;
}

namespace toybox {

class gamemanager : public tb::Component {
 public:
  static constexpr const char* kTypeName = "gamemanager";
  static void Register(tb::ComponentRegistry& r);

  static constexpr float kMusicVolume = 0.2f;
  static constexpr int kDefaultScenePosition = 1;  // LevelToLoad without a saved "Level"

  struct Statics {
    tb::Ref<gamemanager> instance;  // the latest store
  };
  static gamemanager* instance(tb::World& world) { return world.Statics<Statics>().instance.get(); }

  // Kept for the content; nothing reads them.
  tb::ObjectRef startpanel, gamePlaypanel, winpanel, losepanel, messagepanel, win, lose, effect1,
      effect2, enemydieEffect, obstacleEffect, wineffect;
  tb::Ref<tb::Text> playerCounterGameplay, plauerCounterWin, newbestTxt, goalsizetxt;

  std::vector<tb::ObjectRef> LevelsContenu;  // one content object per level, hidden
  std::vector<tb::TemplateRef> obj;          // the item templates the hands fetch

  // Kept for the content; nothing reads them.
  tb::Ref<tb::Text> playerNum, enemyNum;
  tb::ObjectRef enemVsPlayer;
  std::int32_t sizegoal = 0;

  tb::Ref<tb::ParticleSystem> p1;  // the win particles
  tb::Ref<tb::ParticleSystem> p2;  // kept for the content; nothing plays it

  // --- Commands ---
  void onstartfirsttime();
  void instantiateLevel();
  void resetall();
  void LevelToLoad();

  // --- The saved keys (0 when absent) ---
  std::int32_t getLevel() const;
  void setLevel(std::int32_t nbr);
  std::int32_t getcountActive() const;
  void setcountActive(std::int32_t nbr);
  std::int32_t getcoin() const;
  void setcoin(std::int32_t nbr);
  std::int32_t getplayerCounter() const;
  void setplayerCounter(std::int32_t nbr);
  std::int32_t getpourcentage() const;
  void setpourcentage(std::int32_t pourcentage);
  std::int32_t getactivSkin() const;
  void setactivSkin(std::int32_t activSkin);
  std::int32_t getskin(std::int32_t numSkin) const;
  void setskin(std::int32_t numSkin, std::int32_t active);
  std::int32_t getMenuActive() const;
  void setMenuActive(std::int32_t nbr);

  // The saved trading level, for readers without a store at hand.
  static std::int32_t SavedLevel(tb::World& world);
  // Writes the saved level + 1 (held at the largest int rather than wrapping to negative).
  static void RaiseLevel(tb::World& world);

 protected:
  void Created() override;
  void Start() override;
  void Update() override;

 private:
  void ReloadScene();
};

}  // namespace toybox
