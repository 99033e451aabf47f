// The pop-it controller of the "Gameplay" scene: shows the board chosen by the saved
// "Fidget", the level number and the tutorial; applies the colour the player picks; offers
// the end-of-level commands.
//
// A board plays through three tasks: the puzzle (ObjectDragging, LevelHandling), the colour
// (setColor / nextButton here) and the popping (PopDown2, FidgetManager), whose finishing
// sequence calls onComplete.
#pragma once

#include <cstdint>
#include <glm/vec4.hpp>
#include <vector>

#include "engine/assets.h"
#include "engine/component.h"
#include "engine/ui.h"
#include "engine/world.h"

namespace tb {
class ComponentRegistry;
}

namespace toybox {

class GameManager : public tb::Component {
 public:
  static constexpr const char* kTypeName = "GameManager";
  static void Register(tb::ComponentRegistry& r);

  struct Statics {
    tb::Ref<GameManager> instance;  // the live controller
  };
  static GameManager* instance(tb::World& world) { return world.Statics<Statics>().instance.get(); }

  // Board bounds of the two advance commands: nextLevel wraps only from exactly this
  // board, goNext from this one or any later.
  static constexpr std::int32_t kNextLevelLastBoard = 18;
  static constexpr std::int32_t kGoNextLastBoard = 45;
  // Scene-list positions of goHome (the main menu) and goBack (mode selection).
  static constexpr int kHomeScenePosition = 1;
  static constexpr int kBackScenePosition = 6;
  static constexpr float kMusicVolume = 0.2f;
  static constexpr float kBackgroundScrollSpeed = 0.03f;  // texture lengths per second

  std::vector<tb::ObjectRef> allFidgets;  // the boards, by the saved "Fidget"
  // Parallel lists indexed by colour ID.
  std::vector<tb::AssetRef<tb::Texture>> allTextures;
  std::vector<glm::vec4> textureColors;
  tb::AssetRef<tb::Material> PopParticleMaterial;  // its "_TintColor" takes the colour
  tb::AssetRef<tb::Material> bg;                   // the scrolling background
  tb::Ref<tb::Text> levelNo;
  tb::ObjectRef colorPanel;
  tb::ObjectRef levelPanel;
  tb::ObjectRef tutorialTask1;  // drag the pieces
  tb::ObjectRef tutorialTask2;  // pick a colour
  tb::ObjectRef tutorialTask4;  // pop the bubbles
  tb::ObjectRef completeParticles;
  tb::ObjectRef levelComplete;
  tb::ObjectRef completeGameplay;
  tb::ObjectRef ParticlesLevelComplete;
  tb::ObjectRef mainCanvas;

  // --- Button commands ---
  void setColor(std::int32_t ID);
  void nextButton();  // also takes the colour panel and the "puzzle done" banner away
  void nextLevel();
  void goNext();
  void restart();
  void mainMenu();
  void back();
  void goHome();
  void goBack();
  void removeAds();

  // Shows the level-complete screen (the bubbles' finishing sequence calls it).
  void onComplete();

  // The board index actually shown for a stored "Fidget" value with `boards` boards.
  static std::int32_t BoardIndex(std::int32_t stored, std::size_t boards);

 protected:
  void Created() override;
  void Start() override;
  void Update() override;
};

}  // namespace toybox
