// Stands between the ad layer and the networks so that every request says who is playing,
// and none leaves before that is known: the world's ad services point here, and each call
// goes on to the real network, the fallback network or the consent service.
//
// Until Release, the calls that would send something (the networks' initialization, every
// load, the consent update) are held, in the order they were made; everything else (what a
// network reports of itself, shows of ads already loaded) goes straight on. Release sets the
// networks' request tags, then lets the held calls go, in order; from then on every call goes
// straight on. The consent update carries the under-age tag of the release (the families
// treatment asks the consent service for no form), whatever its caller set.
//
// Banner views are made only once the primary network has initialized, so they never need
// holding: their loads leave after Release like everything else.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "services/ads/consent_service.h"
#include "services/ads/fallback_ad_network.h"
#include "services/ads/primary_ad_network.h"

namespace tb::ads {

class AudienceHold {
 public:
  AudienceHold(PrimaryAdNetwork& primary, FallbackAdNetwork& fallback, ConsentService& consent);
  ~AudienceHold();
  AudienceHold(const AudienceHold&) = delete;
  AudienceHold& operator=(const AudienceHold&) = delete;

  // What the ad layer is given in place of the real services.
  PrimaryAdNetwork& primary();
  FallbackAdNetwork& fallback();
  ConsentService& consent();

  // Who is playing is known: tags every request from now on and sends the held ones. Once.
  void Release(const RequestTags& tags);
  bool released() const { return tags_.has_value(); }
  // Calls held so far (for tests and tools).
  std::size_t held() const { return held_.size(); }

 private:
  class Primary;
  class Fallback;
  class Consent;
  // Runs `call` now once released, else keeps it for Release.
  void Send(std::function<void()> call);

  PrimaryAdNetwork& real_primary_;
  FallbackAdNetwork& real_fallback_;
  ConsentService& real_consent_;
  std::optional<RequestTags> tags_;
  std::vector<std::function<void()>> held_;
  std::unique_ptr<Primary> primary_;
  std::unique_ptr<Fallback> fallback_;
  std::unique_ptr<Consent> consent_;
};

}  // namespace tb::ads
