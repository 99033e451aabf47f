/*
 * Downloads pictures, links and status texts without blocking the game: each sequence starts a
 * request, then yields frame by frame until it is done. The sequences take turns on the same
 * component, each writing its own fields, so a reader may find an entry's link filled before its
 * picture, or the reverse. The holder outlives scene changes and keeps what has arrived.
 */
#include "remote/cp_manager.h"

#include <utility>

#include "engine/log.h"
#include "engine/object.h"
#include "engine/registry.h"
#include "remote/promo_picture.h"
#include "remote/remote_request.h"
#include "remote/remote_text.h"

namespace toybox {
// The first live holder wins. A later copy removes its whole object and leaves the shared
// reference alone, so a scene that contains another copy does not replace the table already
// filled.
void cpManager::Created() {
  auto& statics = world().Statics<Statics>();
  if (statics.instance) {
    world().Destroy(object());
    return;
  }
  statics.instance = this;
  world().KeepAcrossScenes(object());
}

void cpManager::Start() {
  // A copy that found a live holder waits for its destruction at the frame's end; it
  // fetches nothing meanwhile.
  if (instance(world()) != this) return;
  StartSequence(GetTexture());
  StartSequence(GetText());
  if (!isAdBackendCall) return;
  StartSequence(checkAdsStatus());
  StartSequence(checkBannerAds());
  // Needs no reply, so the version is read while the requests are still under way. If it does not
  // parse, versionID keeps its earlier value, 0 by default.
  const std::string version = world().system().VersionText();
  if (auto number = ParseDecimal(version)) {
    versionID = *number;
  } else {
    world().log().Error("cpManager: the app version \"" + ForLog(version) +
                        "\" is not a decimal number");
  }
}

// A failed entry keeps the picture it had, and the loop goes on to the next. Entries are reached
// by index after each wait, so no reference into the vector is held while other code runs.
tb::Sequence cpManager::GetTexture() {
  for (std::size_t i = 0; i < _links.size(); ++i) {
    RemoteRequest request = RemoteRequest::Image(world(), _links[i].ImageUrl);
    while (!request.done()) co_await tb::next_frame();
    if (request.result().Done()) {
      _links[i].CpTexture = StorePicture(world(), std::move(request.result().image));
    } else {
      world().log().Info("cpManager: no picture for entry " + std::to_string(i) + ": " +
                         ForLog(request.Failure()));
    }
  }
}

tb::Sequence cpManager::GetText() {
  for (std::size_t i = 0; i < _links.size(); ++i) {
    RemoteRequest request = RemoteRequest::Text(world(), _links[i].TextUrl);
    while (!request.done()) co_await tb::next_frame();
    if (request.result().Done()) {
      // Logged before the next line moves the body out of the result.
      world().log().Info(ForLog(request.result().body));
      _links[i].Link = std::move(request.result().body);
    } else {
      world().log().Info("cpManager: no link for entry " + std::to_string(i) + ": " +
                         ForLog(request.Failure()));
    }
  }
}

// Does not test for success: the body is stored first and then parsed. Text that is no number
// stays in getAdsStatus while AdsVersionID keeps its earlier value.
tb::Sequence cpManager::checkAdsStatus() {
  RemoteRequest request = RemoteRequest::Text(world(), AdsStatusLink);
  while (!request.done()) co_await tb::next_frame();
  getAdsStatus = std::move(request.result().body);
  world().log().Info(ForLog(getAdsStatus));
  if (auto number = ParseDecimal(getAdsStatus)) {
    AdsVersionID = *number;
  } else {
    world().log().Error("cpManager: the ad status \"" + ForLog(getAdsStatus) +
                        "\" is not a decimal number");
  }
}

// Keeps the body as plain text; unlike the ad status, it is not parsed.
tb::Sequence cpManager::checkBannerAds() {
  RemoteRequest request = RemoteRequest::Text(world(), bannerAdLink);
  while (!request.done()) co_await tb::next_frame();
  getBannerStatus = std::move(request.result().body);
  world().log().Info(ForLog(getBannerStatus));
}

void cpManager::Register(tb::ComponentRegistry& r) {
  r.Add<cpManager>(kTypeName)
      .Field("_links", &cpManager::_links)
      .Field("isAdBackendCall", &cpManager::isAdBackendCall)
      .Field("AdsStatusLink", &cpManager::AdsStatusLink)
      .Field("getAdsStatus", &cpManager::getAdsStatus)
      .Field("bannerAdLink", &cpManager::bannerAdLink)
      .Field("getBannerStatus", &cpManager::getBannerStatus)
      .Field("AdsVersionID", &cpManager::AdsVersionID)
      .Field("versionID", &cpManager::versionID);
}

}  // namespace toybox
