/*
 * Steps a row of balloons through inflating, bursting and giving way to the next. onAnimStart
 * begins a pump and locks out further ones until balloonFill ends it. balloonFill then uses the
 * count of finished pumps to choose the step, and the balloon index to choose the object it acts
 * on.
 */
#include "modes/toys/balloon_controller.h"

#include <glm/vec3.hpp>

#include "ads/handler.h"
#include "ads/placement/ad_overlay.h"
#include "app/scene_flow.h"
#include "engine/registry.h"
#include "engine/transform.h"
#include "engine/tween.h"

namespace toybox {

namespace {
constexpr const char* kStageTweens[] = {"b1", "b2", "b3", "b4", "b5"};

bool AdBefore(std::int32_t from) {
  return from == 4 || from == 9 || from == 14;
}
}  // namespace

tb::GameObject* balloonController::OnShow() const {
  // A negative index becomes a huge unsigned value, so the one size check rejects it as well.
  const auto i = static_cast<std::size_t>(balloonNum);
  return i < balloon.size() ? balloon[i].get() : nullptr;
}

void balloonController::Start() {
  for (const tb::ObjectRef& b : balloon) {
    if (tb::GameObject* o = b.get()) o->SetActive(false);
  }
  if (!balloon.empty()) {
    if (tb::GameObject* first = balloon[0].get()) first->SetActive(true);
  }
  Handler::SetMusicVolume(world(), kModeMusicVolume);
}

void balloonController::onAnimStart() {
  // A second start during a pump is dropped, so neither the trigger nor the gas sound fires twice.
  if (fillBalloon) return;
  if (tb::Animator* a = anim.get()) a->SetTrigger("play");
  if (tb::AudioSource* gas = balloonGas.get()) gas->Play();
  fillBalloon = true;
}

void balloonController::balloonFill() {
  fillBalloon = false;
  // The step uses the count before this pump: the first sees 0 and plays "b1", the second sees 1
  // and plays "b2".
  const std::int32_t s = num;
  ++num;
  tb::GameObject* current = OnShow();
  if (s < kStages) {
    if (auto* t = current ? current->GetComponent<tb::Tween>() : nullptr) {
      t->Restart(kStageTweens[s]);
    }
  } else if (s == kBurst) {
    if (current) {
      current->SetActive(false);
      const glm::vec3 at = current->transform().position() + glm::vec3(0.0f, kBurstRise, 0.0f);
      particleObj =
          tb::ObjectRef(world().Instantiate(particle.name, at, current->transform().rotation()));
    }
  } else if (s == kNext) {
    if (balloonNum == kLastBalloon) {
      balloonNum = 0;
    } else {
      // Leaving index 4 makes the index 5 and asks for an ad before balloon 5 is activated. The
      // wrap to 0 never asks for one.
      const std::int32_t from = balloonNum;
      ++balloonNum;
      if (AdBefore(from)) {
        if (AdOverlay* overlay = AdOverlay::instance(world()))
          overlay->showInterstitial_Pause(false);
      }
    }
    if (tb::GameObject* next = OnShow()) {
      next->SetActive(true);
      // Back to its first stage's start, in case it was blown up on an earlier pass.
      if (auto* t = next->GetComponent<tb::Tween>()) {
        // Runs backwards so that "b1" is rewound last and its starting state is the one left.
        for (int i = kStages - 1; i >= 0; --i) t->Rewind(kStageTweens[i]);
      }
    }
    // Overrides the increment above, so the new balloon's first pump plays "b1" again.
    num = 0;
    if (tb::GameObject* burst = particleObj.get()) world().Destroy(*burst);
  }
}

void balloonController::HomeButton() {
  HomeHandOff(world());
}

void balloonController::Register(tb::ComponentRegistry& r) {
  using T = balloonController;
  r.Add<T>(kTypeName)
      .Field("balloon", &T::balloon)
      .Field("anim", &T::anim)
      .Field("num", &T::num)
      .Field("balloonNum", &T::balloonNum)
      .Field("fillBalloon", &T::fillBalloon)
      .Field("particle", &T::particle)
      .Field("balloonGas", &T::balloonGas)
      .Field("particleObj", &T::particleObj)
      .Command("onAnimStart", &T::onAnimStart)
      .Command("balloonFill", &T::balloonFill)
      .Command("HomeButton", &T::HomeButton);
}

}  // namespace toybox
