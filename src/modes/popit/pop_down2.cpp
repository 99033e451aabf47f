/*
 * Turns the first touch of a bubble into a pop and adds it to the count that FidgetManager shares
 * among the bubbles. The bubble whose pop completes that count runs the finishing sequence for the
 * whole board: burst, finishing tween, reActivate and finally GameManager's onComplete. The
 * effects are optional, and a missing manager, sound holder or template skips just its own step.
 */
#include "modes/popit/pop_down2.h"

#include <glm/gtc/quaternion.hpp>

#include "app/sound_handler.h"
#include "engine/registry.h"
#include "engine/render.h"
#include "engine/world.h"
#include "modes/popit/fidget_manager.h"
#include "modes/popit/game_manager.h"
#include "modes/popit/object_switch.h"
#include "modes/popit/popit_prefs.h"

namespace toybox {

void PopDown2::OnPointerEnter(const tb::PointerEvent&) {
  // Two flags guard the pop: singleTouch drops repeated entries of the pointer, and oneTime still
  // blocks Pop if singleTouch alone has been cleared.
  if (singleTouch) return;
  if (!oneTime) Pop();
  singleTouch = true;
}

void PopDown2::Pop() {
  tb::World& w = world();
  FidgetManager* bubbles = FidgetManager::instance(w);
  if (auto* raised = object().GetComponent<tb::MeshRenderer>()) raised->SetEnabled(false);
  if (bubbles) {
    if (tb::Tween* anim = bubbles->anim.get()) anim->Restart(FidgetManager::kPopTween);
    ++bubbles->bubblePop;
  }
  if (SoundHandler* holder = SoundHandler::instance(w)) {
    if (tb::AudioSource* source = holder->source.get())
      source->PlayOneShot(holder->popitSound.name());
  }
  if (!confetiParticles.empty()) {
    const glm::vec3 at = transform().position();
    // The copy keeps the bubble's x and y but takes a fixed depth. glm's quaternion constructor
    // takes w first, so this is the identity rotation.
    w.Instantiate(confetiParticles.name, {at.x, at.y, kConfettiZ},
                  glm::quat(1.0f, 0.0f, 0.0f, 0.0f), nullptr);
  }
  if (bubbles && bubbles->bubblePop == bubbles->totalBubbles) {
    // Zeroed before the sequence starts, so the next round counts from 0. With totalBubbles at 20,
    // the twentieth pop gets here.
    bubbles->bubblePop = 0;
    StartSequence(BoardFinished());
  }
  w.system().Vibrate();
  if (popit::TutorialRunning(w.prefs())) {
    if (GameManager* game = GameManager::instance(w)) popit::SetActive(game->tutorialTask4, false);
    // A single pop is enough to end the tutorial, and saving the value makes TutorialRunning false
    // from then on.
    w.prefs().SetInt(popit::kTutorialKey, popit::kTutorialDone);
  }
  oneTime = true;
}

tb::Sequence PopDown2::BoardFinished() {
  if (GameManager* game = GameManager::instance(world())) {
    popit::SetActive(game->completeParticles, true);
  }
  co_await tb::seconds(0.5);
  // Managers are fetched again after each wait instead of being held across it, as they may have
  // gone or been replaced meanwhile.
  if (FidgetManager* bubbles = FidgetManager::instance(world())) {
    if (tb::Tween* anim = bubbles->anim.get()) anim->Restart(FidgetManager::kFinishTween);
  }
  co_await tb::seconds(1.0);
  if (FidgetManager* bubbles = FidgetManager::instance(world())) bubbles->reActivate();
  co_await tb::seconds(1.0);
  if (GameManager* game = GameManager::instance(world())) game->onComplete();
}

void PopDown2::Register(tb::ComponentRegistry& r) {
  r.Add<PopDown2>(kTypeName).Field("confetiParticles", &PopDown2::confetiParticles);
}

}  // namespace toybox
