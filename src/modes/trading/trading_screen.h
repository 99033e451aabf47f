// The trading screen: the level label, the score bar and its marker, the two piles, the win
// and lose panels, the item buttons' command and the end-of-duel commands.
//
// The bar compares the piles: fill = computer's worth - player's worth + 1, kept within 0
// and 1 by the image. A full bar means the computer's pile is worth at least the player's;
// the computer agrees to deal once the fill is below 0.9.
#pragma once

#include <cstdint>

#include "engine/component.h"
#include "engine/ui.h"
#include "engine/world.h"

namespace tb {
class ComponentRegistry;
}

namespace toybox {

class UiManager : public tb::Component {
 public:
  static constexpr const char* kTypeName = "UiManager";
  static void Register(tb::ComponentRegistry& r);

  // Height of the bar in marker units: the marker rides at fill x this.
  static constexpr float kMarkerTravel = 235.0f;

  struct Statics {
    tb::Ref<UiManager> instance;  // the first live screen; later ones leave it alone
  };
  static UiManager* instance(tb::World& world) { return world.Statics<Statics>().instance.get(); }

  tb::Ref<tb::Text> LevelText;
  // Kept for the content; nothing reads them.
  tb::Ref<tb::Text> secondmessage;
  bool skinEnter = false;
  tb::ObjectRef ingamepanel, playerSelectionPanel, startpanel, gameplaypanel;

  tb::ObjectRef losepanel, winpanel;           // hidden until the duel ends
  tb::ObjectRef playeritem, enemitem;          // the piles; their direct children are the items
  float playerscore = 0.0f, enemscore = 0.0f;  // the latest pile totals
  tb::Ref<tb::Image> bar;                      // the score bar
  tb::Ref<tb::RectTransform> mainbar;          // the marker riding the bar
  bool trys = false;                           // recompute the bar on the next frame

  // Recomputes the bar from the piles (the hands call it after each fetch).
  void scorecal();

  // --- Button commands ---
  void btnobj(std::int32_t i);  // item button i: fetch item i when the player hand is free
  void btn_retry();             // reload this scene by its list position
  void nextlvl();               // next trading level, then reload
  void restart();               // reload this scene by its name
  void mainMenu();              // home hand-off

  // Total worth of a pile's direct children.
  static float PileWorth(const tb::GameObject* pile);

 protected:
  void Created() override;
  void Start() override;
  void Update() override;
};

}  // namespace toybox
