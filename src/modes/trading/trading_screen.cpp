#include "modes/trading/trading_screen.h"

#include <string>

#include "app/scene_flow.h"
#include "engine/object.h"
#include "engine/registry.h"
#include "modes/trading/hand_controller.h"
#include "modes/trading/item_worth.h"
#include "modes/trading/progress_store.h"
#include "modes/trading/trading_keys.h"

namespace toybox {

void UiManager::Created() {
  auto& statics = world().Statics<Statics>();
  if (!statics.instance) statics.instance = this;
}

void UiManager::Start() {
  // The saved level counts from 0; players count from 1.
  if (tb::Text* label = LevelText.get()) {
    label->text = "Level " + std::to_string(std::int64_t{gamemanager::SavedLevel(world())} + 1);
  }
}

void UiManager::Update() {
  if (!trys) return;
  trys = false;
  scorecal();
}

float UiManager::PileWorth(const tb::GameObject* pile) {
  float total = 0.0f;
  if (!pile) return total;
  for (std::size_t i = 0; i < pile->child_count(); ++i) {
    // Deliberate: a pile child without a worth (a stray decoration, a badly made template)
    // counts as 0 instead of stopping the count, so the bar still reflects every real item.
    if (const auto* worth = pile->child(i)->GetComponent<objmainscore>()) total += worth->score;
  }
  return total;
}

void UiManager::scorecal() {
  // Until the computer has answered, its pile is empty and the bar would only show the
  // player's first pick as a lead.
  handctr* computer = handctr::WithTag(world(), trading::kComputerHandTag);
  if (!computer || !computer->firstime) return;
  playerscore = PileWorth(playeritem.get());
  enemscore = PileWorth(enemitem.get());
  tb::Image* image = bar.get();
  if (!image) return;
  image->SetFillAmount(enemscore - playerscore + 1.0f);
  if (tb::RectTransform* marker = mainbar.get()) {
    marker->SetAnchoredPosition(
        {marker->anchored_position().x, image->fill_amount() * kMarkerTravel});
  }
}

void UiManager::btnobj(std::int32_t i) {
  handctr* player = handctr::WithTag(world(), trading::kPlayerHandTag);
  if (!player || player->go || player->goback) return;
  // Once the player has walked away (or the duel is over) a fetch could never start: it
  // would only hold the end gesture short of its target.
  if (player->end || player->stopall) return;
  player->go = true;
  player->objinst = i;
}

void UiManager::btn_retry() {
  world().LoadScene(world().active_scene_position());
}

void UiManager::nextlvl() {
  gamemanager::RaiseLevel(world());
  world().LoadScene(world().active_scene_position());
}

void UiManager::restart() {
  world().LoadScene(world().active_scene_name());
}

void UiManager::mainMenu() {
  HomeHandOff(world());
}

void UiManager::Register(tb::ComponentRegistry& r) {
  r.Add<UiManager>(kTypeName)
      .Field("LevelText", &UiManager::LevelText)
      .Field("secondmessage", &UiManager::secondmessage)
      .Field("skinEnter", &UiManager::skinEnter)
      .Field("ingamepanel", &UiManager::ingamepanel)
      .Field("playerSelectionPanel", &UiManager::playerSelectionPanel)
      .Field("startpanel", &UiManager::startpanel)
      .Field("gameplaypanel", &UiManager::gameplaypanel)
      .Field("losepanel", &UiManager::losepanel)
      .Field("winpanel", &UiManager::winpanel)
      .Field("playeritem", &UiManager::playeritem)
      .Field("enemitem", &UiManager::enemitem)
      .Field("playerscore", &UiManager::playerscore)
      .Field("enemscore", &UiManager::enemscore)
      .Field("bar", &UiManager::bar)
      .Field("mainbar", &UiManager::mainbar)
      .Field("trys", &UiManager::trys)
      .Command("scorecal", &UiManager::scorecal)
      .Command("btnobj", &UiManager::btnobj)
      .Command("btn_retry", &UiManager::btn_retry)
      .Command("nextlvl", &UiManager::nextlvl)
      .Command("restart", &UiManager::restart)
      .Command("mainMenu", &UiManager::mainMenu);
}

}  // namespace toybox
