// The single live holder of content fetched from the web: the cross-promotion table
// (`_links`, read and filled by the tiles, LoadCp) and two remote status texts.
//
// Once, before its first frame, it starts four timed sequences, in this order:
//   GetTexture      the picture of each entry, strictly one entry after the other
//   GetText         the target address (the whole body of TextUrl) of each entry, likewise
//   checkAdsStatus  when isAdBackendCall: AdsStatusLink's body, also read as a number
//   checkBannerAds  when isAdBackendCall: bannerAdLink's body
// and, when isAdBackendCall, reads the app's version text as a number (versionID). The
// first request of each sequence leaves at once, so the first picture request goes before
// the first text request, and both before the status requests.
//
// A picture or link is taken only from a 2xx reply: an error page never becomes an entry's
// address or picture. The status texts keep whatever reply came, error pages included
// (an empty text after a network failure). Nothing is fetched twice and nothing is saved.
// No part of the game reads the status texts or the two numbers.
#pragma once

#include <string>
#include <vector>

#include "engine/component.h"
#include "engine/sequence.h"
#include "engine/world.h"
#include "remote/links.h"

namespace tb {
class ComponentRegistry;
}

namespace toybox {

class cpManager : public tb::Component {
 public:
  static constexpr const char* kTypeName = "cpManager";
  static void Register(tb::ComponentRegistry& r);

  struct Statics {
    tb::Ref<cpManager> instance;  // the live holder; none once its object is gone
  };
  static cpManager* instance(tb::World& world) { return world.Statics<Statics>().instance.get(); }

  std::vector<Links> _links;     // the table; an entry's index is its tiles' CpID
  bool isAdBackendCall = false;  // whether the two status texts are fetched
  std::string AdsStatusLink;     // address of the ad-status text
  std::string getAdsStatus;      // body of the last ad-status reply
  std::string bannerAdLink;      // address of the banner-status text
  std::string getBannerStatus;   // body of the last banner-status reply
  float AdsVersionID = 0.0f;     // getAdsStatus read as a decimal number
  float versionID = 0.0f;        // the app's own version text read as a decimal number

 protected:
  void Created() override;
  void Start() override;

 private:
  tb::Sequence GetTexture();
  tb::Sequence GetText();
  tb::Sequence checkAdsStatus();
  tb::Sequence checkBannerAds();
};

}  // namespace toybox
