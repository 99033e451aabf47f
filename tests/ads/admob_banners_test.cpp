/*
 * Checks the banner part of the ad layer against a fake network: two small banners and a medium
 * one, each requested at a medium tier and, on failure, at a low one. A test picks a fake view by
 * its unit, plays a network answer into it and runs a frame so that the manager reacts, then
 * compares log, statuses, view and event numbers. Those numbers are AdmobEvents values, so
 * reordering that enum changes the lists expected here.
 */
#include <gtest/gtest.h>

#include "ads/ad_layer_fixture.h"
#include "ads/preference_manager.h"

namespace toybox::testing {
namespace {

using tb::ads::BannerPosition;
using Status = AdsLoadingStatus;

class BannerTest : public AdLayerTest {
 protected:
  void SetUp() override {
    StartUp();
    // Start-up sends events of its own, 39 among them; dropping them lets a test compare exactly
    // what it caused.
    TakeEvents();
  }
  tb::ads::FakeBannerView& View(const std::string& unit) {
    for (auto& b : primary.banners)
      if (b->unit == unit) return *b;
    // ADD_FAILURE marks the test failed but goes on, and a reference still has to be returned, so
    // the first view stands in. That needs at least one view, since front() on an empty container
    // is undefined.
    ADD_FAILURE() << "no view for " << unit;
    return *primary.banners.front();
  }
};

TEST_F(BannerTest, StartupCreatesHiddenLoadingViews) {
  ASSERT_EQ(primary.banners.size(), 3u);
  for (auto& b : primary.banners) {
    EXPECT_FALSE(b->visible) << b->unit;
    EXPECT_EQ(b->loads, 1) << b->unit;
  }
  EXPECT_EQ(View("live/SmallBanner_1_Medium_Ecpm").size, tb::ads::AdSize::Banner());
  EXPECT_EQ(View("live/SmallBanner_2_Medium_Ecpm").position, BannerPosition::Bottom);
  auto& medium = View("live/MediumBanner_Medium_Ecpm");
  EXPECT_EQ(medium.size, tb::ads::AdSize::MediumRectangle());
  EXPECT_EQ(medium.position, BannerPosition::BottomLeft);
  EXPECT_EQ(statuses().smallBannerStatus, Status::Loading);
  EXPECT_TRUE(Logged("FirstSmallBanner_M_Ecpm"));
}

TEST_F(BannerTest, FirstSmallBannerFillsAndStaysHiddenUntilShown) {
  auto& view = View("live/SmallBanner_1_Medium_Ecpm");
  view.DeliverLoaded("ok");
  t.Frames(1);
  EXPECT_TRUE(Logged("Banner view loaded an ad with response : ok"));
  EXPECT_TRUE(Logged("FirstSmallBanner_M_Loaded_Ecpm"));
  EXPECT_TRUE(ads->IsSmallFirstBannerReady());
  EXPECT_EQ(statuses().smallBannerStatus, Status::Loaded);
  EXPECT_EQ(statics().First_Small_Banner_Low_Ecpm.size(), 0u);
  EXPECT_FALSE(view.visible);
  ads->Show_SmallBanner1();
  EXPECT_TRUE(view.visible);
  EXPECT_EQ(view.position, BannerPosition::Top);
  EXPECT_TRUE(Logged("QV >> FirstBanner_Medium_Ecpm_Show"));
  EXPECT_TRUE(TakeEvents().empty());  // small banners send no analytics
}

TEST_F(BannerTest, SecondSmallBannerDropsToItsLowTier) {
  View("live/SmallBanner_2_Medium_Ecpm").DeliverFailed("No fill.");
  t.Frames(1);
  EXPECT_TRUE(Logged("2ndSmallBanner_M_Failed_Ecpm"));
  EXPECT_TRUE(Logged("SecondSmallBanner_L_Ecpm"));
  EXPECT_EQ(primary.BannerUnits().size(), 4u);  // one low-tier request
  auto& low = View("live/Small_banners_2_Low_Ecpm");
  EXPECT_TRUE(statics().SecondBanner_Low_Ecpm);
  EXPECT_FALSE(statics().SecondBanner_Medium_Ecpm);
  EXPECT_EQ(statuses().small2ndBannerStatus, Status::Loading);
  low.DeliverFailed("Still nothing");
  t.Frames(1);
  EXPECT_TRUE(Logged("2ndSmallBanner_l_Fail_Ecpm"));
  EXPECT_EQ(statuses().small2ndBannerStatus, Status::NoInventory);
  ads->Show_SmallBanner2();  // the empty low view still shows
  EXPECT_TRUE(low.visible);
  EXPECT_EQ(low.position, BannerPosition::Bottom);
  EXPECT_TRUE(Logged("SecondBanner_Low_Ecpm_Show"));
  EXPECT_FALSE(View("live/SmallBanner_2_Medium_Ecpm").visible);
}

TEST_F(BannerTest, FirstBannerFailureLineBypassesTheSwitch) {
  // True turns the ordinary debug lines off. The network's error text is still written, the tier
  // line is not, and the low-tier request goes out regardless.
  AdmobAdsManager::Logs(t.world).store(true);
  View("live/SmallBanner_1_Medium_Ecpm").DeliverFailed("No fill.");
  t.Frames(1);
  EXPECT_TRUE(Logged("Banner view failed to load an ad with error : No fill."));
  EXPECT_FALSE(Logged("FirstSmallBanner_M_Fail_Ecpm"));
  EXPECT_EQ(primary.BannerUnits().back(), "live/Small_banners_1_Low_Ecpm");
}

TEST_F(BannerTest, MediumBannerWaterfallEvents) {
  View("live/MediumBanner_Medium_Ecpm").DeliverFailed();
  t.Frames(1);
  // 51 is the medium tier's no-inventory event and 40 the low tier's load request, both sent by
  // the one failure.
  EXPECT_EQ(TakeNumbers(), (std::vector<int>{51, 40}));  // 39 was sent at start-up
  auto& low = View("live/MediumBanner_Low_Ecpm");
  // A late medium-tier result after the drop is ignored.
  View("live/MediumBanner_Medium_Ecpm").DeliverLoaded();
  t.Frames(1);
  EXPECT_TRUE(TakeNumbers().empty());
  EXPECT_FALSE(ads->IsMediumBannerReady());
  low.DeliverLoaded();
  t.Frames(1);
  EXPECT_EQ(TakeNumbers(), (std::vector<int>{46}));
  EXPECT_TRUE(ads->IsMediumBannerReady());
  ads->ShowMediumBanner(AdPosition::Center);
  EXPECT_EQ(TakeNumbers(), (std::vector<int>{43}));
  EXPECT_TRUE(low.visible);
  EXPECT_EQ(low.position, BannerPosition::Center);
  ads->ShowMediumBanner(AdPosition::Top);  // the same view moves
  EXPECT_EQ(low.position, BannerPosition::Top);
  EXPECT_EQ(primary.banners.size(), 4u);
  low.DeliverOpened();
  low.DeliverClosed();
  t.Frames(1);
  // 43 comes from the second show call, which only moved the view, and 49 from the opening;
  // closing adds a log line but no number.
  EXPECT_EQ(TakeNumbers(), (std::vector<int>{43, 49}));
  EXPECT_TRUE(Logged("QV >> Admob:mediumBanner:Closed"));
  ads->HideMediumBannerEvent();
  EXPECT_FALSE(low.visible);
  EXPECT_TRUE(Logged("Admob:mediumBanner:Hide_M_Ecpm"));
}

TEST_F(BannerTest, MediumBannerFromStartToFailureSends39_51_40) {
  // A separate world is needed because SetUp has already dropped the fixture's start-up events.
  // The list reads: initializing, initialized, the requests for medium banner, rewarded
  // interstitial and rewarded video, then the drop to the low tier.
  AdWorld w;
  w.StartUp();
  for (auto& b : w.primary.banners)
    if (b->unit == "live/MediumBanner_Medium_Ecpm") b->DeliverFailed();
  w.t.Frames(1);
  EXPECT_EQ(w.TakeNumbers(), (std::vector<int>{0, 1, 39, 77, 53, 51, 40}));
}

TEST_F(BannerTest, MediumBannerMediumTierEvents) {
  auto& view = View("live/MediumBanner_Medium_Ecpm");
  EXPECT_EQ(statics().MediumbannerLowEcpm.size(), 1u);
  ads->LoadMediumBanner();  // outstanding: no second view
  EXPECT_EQ(primary.banners.size(), 3u);
  view.DeliverLoaded();
  view.DeliverPaid(42, "EUR");
  view.DeliverOpened();
  t.Frames(1);
  // Three answers are handled in one frame, in the order given: 45 for the load, 48 for the
  // opening. The payment has no number and appears as text.
  EXPECT_EQ(TakeNumbers(), (std::vector<int>{45, 48}));
  EXPECT_TRUE(Logged("Banner view paid 42 EUR."));
  ads->ShowMediumBanner(AdPosition::Center);
  EXPECT_EQ(TakeNumbers(), (std::vector<int>{42}));
  EXPECT_TRUE(view.visible);
}

TEST_F(BannerTest, RemovedAdsHideButNeverShow) {
  auto& first = View("live/SmallBanner_1_Medium_Ecpm");
  first.DeliverLoaded();
  t.Frames(1);
  ads->Show_SmallBanner1();
  ASSERT_TRUE(first.visible);
  PreferenceManager::SetAdsStatus(t.prefs, 1);
  // With ads removed a show call works as a hide: the banner that was visible goes away.
  ads->Show_SmallBanner1();
  EXPECT_FALSE(first.visible);
  ads->ShowMediumBanner(AdPosition::Center);
  EXPECT_TRUE(TakeNumbers().empty());
  EXPECT_FALSE(View("live/MediumBanner_Medium_Ecpm").visible);
}

TEST_F(BannerTest, HidesAreSafeWithoutViews) {
  AdWorld w;
  // With MobileAds false start-up creates no views, so each call below finds nothing to act on and
  // has to return without making one.
  AdmobAdsManager& s = w.StartUp({{"MobileAds", false}});
  s.Hide_SmallBanner1Event();
  s.Hide_SmallBanner2Event();
  s.HideMediumBannerEvent();
  s.Show_SmallBanner2();
  EXPECT_TRUE(w.primary.banners.empty());
}

}  // namespace
}  // namespace toybox::testing
