// The hold between the ad layer and the networks: nothing leaves before the players are
// known, then everything leaves in order, tagged.
#include "services/ads/audience_hold.h"

#include <gtest/gtest.h>

#include "services/ads/fake_consent_service.h"
#include "services/ads/fake_fallback_ad_network.h"
#include "services/ads/fake_primary_ad_network.h"

namespace tb::ads {
namespace {

class Listener final : public FallbackInitializationListener, public FallbackLoadListener {
 public:
  void OnInitializationComplete() override {}
  void OnInitializationFailed(FallbackError, const std::string&) override {}
  void OnAdLoaded(const std::string&) override {}
  void OnFailedToLoad(const std::string&, FallbackError, const std::string&) override {}
};

struct Held : ::testing::Test {
  FakePrimaryAdNetwork primary;
  FakeFallbackAdNetwork fallback;
  FakeConsentService consent;
  AudienceHold hold{primary, fallback, consent};
  std::shared_ptr<Listener> listener = std::make_shared<Listener>();

  // What the ad layer's start-up asks, in the order it asks.
  void StartUp() {
    ConsentRequestParameters p;
    p.tag_for_under_age_of_consent = false;  // as the consent manager sets it
    hold.consent().Update(p, [](std::optional<FormError>) {});
    hold.primary().Initialize([](const InitializationStatus&) {});
    hold.fallback().Initialize("game", true, listener);
    hold.primary().Load(AdFormat::AppOpen, "unit-a", AdRequest{}, {});
    hold.fallback().Load("unit-b", listener);
  }
};

TEST_F(Held, NothingLeavesBeforeTheRelease) {
  StartUp();
  EXPECT_TRUE(primary.inits.empty());
  EXPECT_TRUE(primary.loads.empty());
  EXPECT_TRUE(fallback.inits.empty());
  EXPECT_TRUE(fallback.loads.empty());
  EXPECT_TRUE(consent.updates.empty());
  EXPECT_EQ(hold.held(), 5u);
  // What a network says of itself is not a request: it is answered at once.
  EXPECT_EQ(hold.primary().TestUnitId(AdFormat::AppOpen), "fake-test-app_open");
  EXPECT_EQ(hold.consent().GetConsentStatus(), ConsentStatus::Unknown);
}

TEST_F(Held, ReleaseTagsThenSendsEverythingInOrder) {
  for (const RequestTags tags : {RequestTags{true, true}, RequestTags{false, false}}) {
    FakePrimaryAdNetwork p;
    FakeFallbackAdNetwork f;
    FakeConsentService c;
    AudienceHold h{p, f, c};
    ConsentRequestParameters params;
    h.consent().Update(params, {});
    h.primary().Load(AdFormat::Interstitial, "one", AdRequest{}, {});
    h.primary().Load(AdFormat::Rewarded, "two", AdRequest{}, {});
    h.fallback().Load("three", listener);
    h.Release(tags);
    ASSERT_EQ(p.loads.size(), 2u);
    EXPECT_EQ(p.loads[0].unit, "one");
    EXPECT_EQ(p.loads[1].unit, "two");
    EXPECT_EQ(p.loads[0].tags, tags) << "tagged before the first request left";
    ASSERT_EQ(f.loads.size(), 1u);
    EXPECT_EQ(f.loads[0].tags, tags);
    ASSERT_EQ(c.update_parameters.size(), 1u);
    EXPECT_EQ(c.update_parameters[0].tag_for_under_age_of_consent, tags.under_age_of_consent);
    // From now on calls go straight through, with the same tags.
    h.primary().Load(AdFormat::Interstitial, "four", AdRequest{}, {});
    ASSERT_EQ(p.loads.size(), 3u);
    EXPECT_EQ(p.loads[2].tags, tags);
    // A second release changes nothing.
    h.Release({!tags.child_directed, !tags.under_age_of_consent});
    EXPECT_EQ(p.tags, tags);
  }
}

TEST_F(Held, TheConsentUpdateCarriesTheReleasedTagWhateverItsCallerSet) {
  hold.Release({true, true});
  ConsentRequestParameters p;
  p.tag_for_under_age_of_consent = false;
  p.debug_settings.debug_geography = DebugGeography::EEA;
  hold.consent().Update(p, {});
  ASSERT_EQ(consent.update_parameters.size(), 1u);
  EXPECT_TRUE(consent.update_parameters[0].tag_for_under_age_of_consent);
  EXPECT_EQ(consent.update_parameters[0].debug_settings.debug_geography, DebugGeography::EEA);
}

}  // namespace
}  // namespace tb::ads
