/*
 * Announces the engine's component types to the registry, then the game's, through the static
 * Register of each class. The run is straight, with no branch on platform, mode or settings, so
 * every build of this code offers the same list. Lines are grouped by area of the game, while the
 * includes are grouped by folder. A header's name need not match its class: trading_screen.h, for
 * one, declares UiManager.
 */
#include "register_game.h"

#include "ads/admob_ads_manager.h"
#include "ads/app_open_manager.h"
#include "ads/gdpr_manager.h"
#include "ads/null_ad_service.h"
#include "ads/placement/ads_manager.h"
#include "ads/placement/calling_ads_fun.h"
#include "ads/placement/enable_ad.h"
#include "ads/placement/general_audience_only.h"
#include "ads/placement/loading_ads.h"
#include "ads/placement/remove_ad.h"
#include "ads/placement/scene_banners.h"
#include "ads/placement/reward_relay.h"
#include "ads/placement/show_ad.h"
#include "ads/scene_arrival_command.h"
#include "app/fake_loading.h"
#include "app/hint_hand.h"
#include "app/main_menu.h"
#include "app/mode_manager.h"
#include "app/mode_scene_placeholder.h"
#include "app/mute_switch.h"
#include "app/sound_handler.h"
#include "app/sound_manager.h"
#include "app/splash_panel.h"
#include "app/splash_screen.h"
#include "engine/engine_components.h"
#include "engine/registry.h"
#include "modes/popit/character_enable.h"
#include "modes/popit/fidget_manager.h"
#include "modes/popit/game_manager.h"
#include "modes/popit/level_handling.h"
#include "modes/popit/object_dragging.h"
#include "modes/popit/particle_deactivate.h"
#include "modes/popit/particle_deactivate2.h"
#include "modes/popit/pop_down2.h"
#include "modes/popit/rotate.h"
#include "modes/slime/mesh_deformer.h"
#include "modes/slime/mesh_deformer_input.h"
#include "modes/slime/slime_end.h"
#include "modes/slime/slime_play_sound.h"
#include "modes/toys/balloon_controller.h"
#include "modes/toys/bulb_break.h"
#include "modes/toys/bulb_manager.h"
#include "modes/toys/fruit_collecting.h"
#include "modes/toys/fruit_collision1.h"
#include "modes/toys/fruit_halves.h"
#include "modes/toys/fruit_my_drag_script1.h"
#include "modes/toys/fruits_collision.h"
#include "modes/toys/light_toy.h"
#include "modes/toys/move_down.h"
#include "modes/trading/hand_controller.h"
#include "modes/trading/item_button.h"
#include "modes/trading/item_worth.h"
#include "modes/trading/progress_store.h"
#include "modes/trading/tap_reader.h"
#include "modes/trading/trading_screen.h"
#include "remote/cp_manager.h"
#include "remote/load_cp.h"

namespace toybox {

// A new component needs both its include above and a line here. Without the line the program still
// builds, and this function does not notice the omission or a line given twice.
void RegisterGame(tb::ComponentRegistry& registry) {
  tb::RegisterEngineComponents(registry);
  // Scene flow and menus.
  SplashScreen::Register(registry);
  SplashPanel::Register(registry);
  fakeLoading::Register(registry);
  mainMenu::Register(registry);
  MuteSwitch::Register(registry);
  HintHand::Register(registry);
  ModeManager::Register(registry);
  ModeScenePlaceholder::Register(registry);
  // Ad layer.
  NullAdService::Register(registry);
  // Registered alongside NullAdService whatever the run's settings are; the choice between the two
  // is not made here.
  AdmobAdsManager::Register(registry);
  appOpenManager::Register(registry);
  GDPR_Manager::Register(registry);
  SceneArrivalCommand::Register(registry);
  LoadingAds::Register(registry);
  // Ad placement.
  adsManager::Register(registry);
  callingAdsFun::Register(registry);
  enableAd::Register(registry);
  removeAd::Register(registry);
  showAD::Register(registry);
  RewardRelay::Register(registry);
  SceneBanners::Register(registry);
  GeneralAudienceOnly::Register(registry);
  // Sound.
  SoundManager::Register(registry);
  SoundHandler::Register(registry);
  // Pop-it mode.
  GameManager::Register(registry);
  CharacterEnable::Register(registry);
  PopDown2::Register(registry);
  FidgetManager::Register(registry);
  ParticleDeactivate::Register(registry);
  // A separate class from ParticleDeactivate with a header of its own, so neither line stands in
  // for the other.
  ParticleDeactivate2::Register(registry);
  ObjectDragging::Register(registry);
  LevelHandling::Register(registry);
  Rotate::Register(registry);
  // Slime mode.
  MeshDeformer::Register(registry);
  MeshDeformerInput::Register(registry);
  slimeEnd::Register(registry);
  slimePlaySound::Register(registry);
  // Trading mode.
  handctr::Register(registry);
  maycam::Register(registry);
  // The type name is the class's kTypeName, "UiManager", which does not mention trading; another
  // mode's screen needs a different one.
  UiManager::Register(registry);
  objmainscore::Register(registry);
  btnobject::Register(registry);
  // Differs only in case from the pop-it GameManager registered above. Both names compile here, so
  // a slip in the capitals would register one class twice and leave the other out.
  gamemanager::Register(registry);
  // Remote content and cross-promotion.
  cpManager::Register(registry);
  // The tiles read their entries from the live cpManager's table and stay hidden without one, so
  // content with tiles needs both types.
  LoadCp::Register(registry);
  // Toy modes.
  Fruit_MyDragScript1::Register(registry);
  FruitHalves::Register(registry);
  FruitsCollision::Register(registry);
  Fruit_Collision1::Register(registry);
  FruitCollecting::Register(registry);
  bulbManager::Register(registry);
  bulbBreak::Register(registry);
  moveDown::Register(registry);
  balloonController::Register(registry);
  LightToy::Register(registry);
}

}  // namespace toybox
