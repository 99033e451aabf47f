// Stand-ins for the ad layer in tests: an ad service on a kept object with a music source,
// an ad service that records which rewarded format it was asked for, and an ad overlay that
// counts the interstitials asked of it.
#pragma once

#include <string>
#include <vector>

#include "ads/null_ad_service.h"
#include "ads/placement/ad_overlay.h"
#include "engine/audio.h"
#include "engine/object.h"
#include "engine/world.h"

namespace toybox::testing {

// Answers like the do-nothing service, but keeps each rewarded show's reward so that a
// test can pay it, and notes which format was tried.
class RecordingAds : public NullAdService {
 public:
  std::vector<std::string> shown;  // "video" or "interstitial", in call order
  RewardUserDelegate pending;

 protected:
  void ShowRewardedVideoImpl(RewardUserDelegate reward) override {
    shown.push_back("video");
    pending = std::move(reward);
  }
  void ShowRewardedInterstitialAdImpl(RewardUserDelegate reward) override {
    shown.push_back("interstitial");
    pending = std::move(reward);
  }
};

// Makes a live ad service of type T on a root object "Ads", with the background music on a
// child "Music" at volume 0.5 (so that a scene's volume step shows).
template <class T = NullAdService>
T& AddAdService(tb::World& world) {
  tb::GameObject& root = world.CreateObject("Ads");
  tb::GameObject& music_object = world.CreateObject("Music", &root);
  auto* music = music_object.AddComponent<tb::AudioSource>();
  music->volume = 0.5f;
  T* service = root.AddComponent<T>();
  service->soundGame = music;
  return *service;
}

inline float MusicVolume(tb::World& world) {
  Handler* ads = Handler::Find(world);
  return ads && ads->soundGame ? ads->soundGame->volume : -1.0f;
}

// An ad overlay that survives scene changes and counts what it is asked.
class FakeOverlay : public tb::Component, public AdOverlay {
 public:
  int asks = 0;
  std::vector<bool> pause_panels;

  void showInterstitial_Pause(bool pausePanel) override {
    ++asks;
    pause_panels.push_back(pausePanel);
  }

 protected:
  void Created() override {
    world().Statics<AdOverlay::Statics>().instance = tb::Ref<tb::Component>(this);
    world().KeepAcrossScenes(object());
  }
};

inline FakeOverlay& AddOverlay(tb::World& world) {
  return *world.CreateObject("Overlay").AddComponent<FakeOverlay>();
}

}  // namespace toybox::testing
