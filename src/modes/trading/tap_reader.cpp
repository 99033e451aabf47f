/*
 * Turns a lifted finger into one flag on the player's hand. Update casts the ray, maps the tag of
 * the hit object to a flag, and sets it only if HandsAtRest finds both hands idle. The gesture
 * itself is left to the hand, which shares its flags with this reader.
 */
#include "modes/trading/tap_reader.h"

#include <limits>
#include <string>

#include "engine/camera.h"
#include "engine/object.h"
#include "engine/physics.h"
#include "engine/registry.h"
#include "modes/trading/trading_keys.h"

namespace toybox {

void maycam::Start() {
  enemhand = handctr::WithTag(world(), trading::kComputerHandTag);
  myhand = handctr::WithTag(world(), trading::kPlayerHandTag);
}

// A missing hand counts as not at rest, so no gesture starts without both. Any pending fetch,
// return, add or deal also blocks a new one.
bool maycam::HandsAtRest() const {
  const handctr* computer = enemhand.get();
  const handctr* player = myhand.get();
  if (!computer || !player) return false;
  if (computer->go || computer->goback) return false;
  if (player->add || player->goback || player->deal || player->go) return false;
  // Once the player has walked away (or the duel is over) no gesture may start: a new flag
  // would only hold the end gesture short of its target.
  return !player->end && !player->stopall;
}

void maycam::Update() {
  tb::Input& input = world().input();
  if (!input.released_this_frame()) return;
  tb::Camera* camera = tb::Camera::Main(world());
  if (!camera) return;
  const auto hit =
      tb::Physics::Raycast(world(), camera->ScreenPointToRay(input.position()),
                           std::numeric_limits<float>::infinity(), static_cast<unsigned>(mnlayer));
  // Taps have no effect until the player hand's firstime is set.
  const handctr* player = myhand.get();
  if (!hit || !hit->collider || !player || !player->firstime) return;

  const tb::GameObject& target = hit->collider->object();
  world().log().Info(target.name());
  const char* flag_log = nullptr;
  // Pointing at the member lets the three tags share one rest check and one write below.
  bool handctr::*flag = nullptr;
  if (target.CompareTag(trading::kAddTag)) {
    flag_log = "playeradd";
    flag = &handctr::add;
  } else if (target.CompareTag(trading::kDealTag)) {
    flag_log = "playerdeal";
    flag = &handctr::deal;
  } else if (target.CompareTag(trading::kEndTag)) {
    flag_log = "end";
    flag = &handctr::end;
  } else {
    return;
  }
  if (!HandsAtRest()) return;
  world().log().Info(flag_log);
  // Looks the hand up by tag again instead of writing through the reference kept since Start.
  if (handctr* hand = handctr::WithTag(world(), trading::kPlayerHandTag)) hand->*flag = true;
}

void maycam::Register(tb::ComponentRegistry& r) {
  r.Add<maycam>(kTypeName)
      .Field("mnlayer", &maycam::mnlayer)
      .Field("enemhand", &maycam::enemhand)
      .Field("myhand", &maycam::myhand);
}

}  // namespace toybox
