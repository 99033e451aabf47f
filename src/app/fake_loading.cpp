#include "app/fake_loading.h"

#include <string>

#include "ads/handler.h"
#include "app/scene_flow.h"
#include "engine/registry.h"

namespace toybox {

void fakeLoading::Created() {
  if (Handler* ads = Handler::Find(world())) ads->ShowMediumBanner(AdPosition::Center);
  if (tb::Image* bar = fillBar.get()) bar->SetFillAmount(0.0f);
  onTime = false;
  Handler::SetMusicVolume(world(), kMenuMusicVolume);
  // Read the scene the bar leads to while it fills, so the frame that opens it only builds.
  const std::string target = world().prefs().GetString(kSceneNameKey);
  world().ReadSceneAhead(world().HasScene(target) ? target : std::string(scene::kMainMenu));
}

void fakeLoading::Update() {
  tb::Image* bar = fillBar.get();
  if (!bar) return;
  bar->SetFillAmount(bar->fill_amount() + kFillPerSecond * world().delta_time());
  // Both checks may pass in one frame (a long first frame); the banner goes first.
  if (bar->fill_amount() >= kHideBannerAt && !onTime) {
    if (Handler* ads = Handler::Find(world())) ads->HideMediumBannerEvent();
    onTime = true;
  }
  if (bar->fill_amount() >= 1.0f && !loadScene) {
    OpenStoredScene();
    loadScene = true;
  }
}

void fakeLoading::OpenStoredScene() {
  const std::string target = world().prefs().GetString(kSceneNameKey);
  // Deliberate: a missing, empty or unknown name would leave the player on a full bar for
  // ever, since the load is tried once. Say so in the log and go to the main menu instead.
  if (!world().HasScene(target)) {
    world().log().Error("fakeLoading: no scene named \"" + target +
                        "\" in the scene list; opening MainMenu instead");
    world().LoadScene(scene::kMainMenu);
    return;
  }
  world().LoadScene(target);
}

void fakeLoading::Register(tb::ComponentRegistry& r) {
  r.Add<fakeLoading>(kTypeName)
      .Field("fillBar", &fakeLoading::fillBar)
      .Field("onTime", &fakeLoading::onTime)
      .Field("loadScene", &fakeLoading::loadScene);
}

}  // namespace toybox
