/*
 * Checks the life of an app-open ad, from its first load through showing to its replacement, with
 * a fake network that answers when the test tells it to. The manager requests an ad in its first
 * frame, keeps it once loaded and shows it on request if it is fresh enough. Closing the ad or
 * failing to open it drops it and requests another, while a failed load or an expired ad requests
 * nothing. Network answers are followed by a frame step before their effects are checked.
 */
#include "ads/app_open_manager.h"

#include <gtest/gtest.h>

#include "ads/ad_layer_fixture.h"

namespace toybox::testing {
namespace {

using tb::ads::AdFormat;

class AppOpenTest : public AdLayerTest {
 protected:
  appOpenManager& Make(const std::string& name = "AppOpen", bool test_ads = false) {
    tb::GameObject& o = t.world.CreateObject(name);
    auto* m = o.AddComponent<appOpenManager>();
    // The unit is set before the frame step because the first request goes out during that frame
    // and must carry it.
    m->Admob_App_Open = "live/app-open";
    m->TestAds = test_ads;
    t.Frames(1);
    return *m;
  }
  // Completes the latest app-open request, so after a close it answers the replacement and not the
  // first ad.
  std::shared_ptr<tb::ads::FakeFullScreenAd> Answer() {
    auto ad = primary.CompleteLoad(LastLoad(AdFormat::AppOpen));
    t.Frames(1);
    return ad;
  }
};

TEST_F(AppOpenTest, UsableForJustUnderFourHours) {
  struct Case {
    double hours;
    bool shows;
  };
  for (const Case c : {Case{3.0 + 59.0 / 60.0, true}, Case{4.0, false}, Case{5.0, false}}) {
    SCOPED_TRACE(c.hours);
    AdWorld w;
    tb::GameObject& o = w.t.world.CreateObject("AppOpen");
    auto* m = o.AddComponent<appOpenManager>();
    w.t.Frames(1);
    auto ad = w.primary.CompleteLoad(w.LastLoad(AdFormat::AppOpen));
    w.t.Frames(1);
    EXPECT_TRUE(w.Logged("App open ad loaded"));
    // Moves just the wall clock, with no frames run. 3 h 59 min adds 14340 s and the ad still
    // shows; 4 h adds 14400 s and it does not, so the limit itself counts as expired.
    w.utc += c.hours * 3600.0;
    m->showAppOpen();
    EXPECT_EQ(ad->shows, c.shows ? 1 : 0);
    EXPECT_EQ(w.primary.LoadsOf(AdFormat::AppOpen).size(), 1u);  // a stale ad is not replaced
  }
}

TEST_F(AppOpenTest, ShowingCycle) {
  appOpenManager& m = Make();
  EXPECT_TRUE(Logged("load"));
  EXPECT_EQ(primary.loads.back().unit, "live/app-open");
  m.ShowAdIfAvailable();  // nothing loaded yet
  EXPECT_TRUE(Logged("show"));
  auto ad = Answer();
  m.ShowAdIfAvailable();
  ASSERT_EQ(ad->shows, 1);
  ad->DeliverImpression();
  t.Frames(1);
  EXPECT_TRUE(m.isShowingAd());
  EXPECT_TRUE(Logged("Displayed app open ad"));
  EXPECT_TRUE(Logged("Recorded ad impression"));
  ad->can_show = true;    // even if the network would show it again,
  m.ShowAdIfAvailable();  // a request while one is on screen is ignored
  EXPECT_EQ(ad->shows, 1);
  ad->DeliverClosed();
  t.Frames(1);
  EXPECT_TRUE(Logged("Closed app open ad"));
  EXPECT_FALSE(m.isShowingAd());
  EXPECT_FALSE(m.has_ad());
  EXPECT_EQ(primary.LoadsOf(AdFormat::AppOpen).size(), 2u);
  m.ShowAdIfAvailable();  // until the new one has loaded, nothing
  auto next = Answer();
  m.ShowAdIfAvailable();
  EXPECT_EQ(next->shows, 1);
  next->DeliverFailedToOpen();
  t.Frames(1);
  EXPECT_FALSE(m.has_ad());
  EXPECT_EQ(primary.LoadsOf(AdFormat::AppOpen).size(), 3u);
}

TEST_F(AppOpenTest, FailedLoadLeavesItEmpty) {
  appOpenManager& m = Make();
  primary.FailLoad(LastLoad(AdFormat::AppOpen));
  t.Frames(1);
  EXPECT_FALSE(m.has_ad());
  EXPECT_EQ(primary.LoadsOf(AdFormat::AppOpen).size(), 1u);
  EXPECT_FALSE(Logged("App open ad loaded"));
}

TEST_F(AppOpenTest, SecondCopyDestroysItselfAndLoadsNothing) {
  appOpenManager& first = Make("First", /*test_ads=*/true);
  EXPECT_EQ(primary.loads.back().unit, "fake-test-app_open");
  // The returned reference is dropped because this copy removes itself; the request count below
  // stays at the first copy's one.
  Make("Second");
  t.Frames(1);
  EXPECT_EQ(appOpenManager::instance(t.world), &first);
  EXPECT_EQ(t.world.Find("Second"), nullptr);
  EXPECT_EQ(primary.LoadsOf(AdFormat::AppOpen).size(), 1u);
}

}  // namespace
}  // namespace toybox::testing
