#include "app/splash_screen.h"

#include "engine/object.h"
#include "engine/registry.h"

namespace toybox {

void SplashScreen::Enabled() {
  // Only the drawn bar restarts; `filling` carries on, so the next frame shows it again.
  if (tb::Image* bar = loadingImage.get()) bar->SetFillAmount(0.0f);
  // The bar fills for seconds: time enough to read the next scene in the background.
  world().ReadSceneAhead(sceneName);
}

void SplashScreen::Update() {
  filling += kFillPerSecond * world().delta_time();
  tb::Image* bar = loadingImage.get();
  if (!bar) return;
  bar->SetFillAmount(filling);
  // The bar clamps at exactly 1, so "full" is an exact comparison.
  if (oneTime || bar->fill_amount() != 1.0f) return;
  if (splashScreen) {
    StartSequence(SplashSequence());
  } else {
    world().LoadScene(sceneName);
  }
  oneTime = true;
}

tb::Sequence SplashScreen::SplashSequence() {
  co_await tb::seconds(1.0);
  if (tb::GameObject* ads = adsScript.get()) ads->SetActive(true);
  co_await tb::seconds(3.0);
  world().LoadScene(sceneName);
}

void SplashScreen::Register(tb::ComponentRegistry& r) {
  r.Add<SplashScreen>(kTypeName)
      .Field("sceneName", &SplashScreen::sceneName)
      .Field("loadingImage", &SplashScreen::loadingImage)
      .Field("filling", &SplashScreen::filling)
      .Field("oneTime", &SplashScreen::oneTime)
      .Field("splashScreen", &SplashScreen::splashScreen)
      .Field("adsScript", &SplashScreen::adsScript);
}

}  // namespace toybox
