// The touch guard of the pointer route: what a child's finger does as a full-screen cover
// (an ad, the consent form, or any screen drawn over the game) comes and goes.
#include "runtime/pointer_route.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/input.h"
#include "support/test_world.h"

namespace toybox::runtime {
namespace {

// A cover that can be put up and taken down, and a banner along the top (y < 100).
class FakeOverlay final : public Overlay {
 public:
  explicit FakeOverlay(tb::World& world) : world_(world) {}
  void Show(std::string format) {
    cover_ = Cover{"primary", std::move(format), "unit-1", world_.clock().real_time, ++shown_};
  }
  void Hide() { cover_.reset(); }

  std::optional<Cover> CoverNow(tb::World&) override { return cover_; }
  std::uint64_t CoversShown(tb::World&) override { return shown_; }
  bool Press(tb::World&, glm::vec2 p) override {
    if (!cover_ && p.y >= 100) return false;
    presses.push_back(p);
    return true;
  }
  void Release(tb::World&, glm::vec2 p) override { releases.push_back(p); }

  std::vector<glm::vec2> presses, releases;

 private:
  tb::World& world_;
  std::optional<Cover> cover_;
  std::uint64_t shown_ = 0;
};

class PointerRouteTest : public ::testing::Test {
 protected:
  PointerRouteTest() : overlay(std::make_shared<FakeOverlay>(t.world)) {
    route.SetOverlay(overlay);
  }
  int Ignored() {
    int n = 0;
    for (const auto& l : t.world.trace().lines())
      if (l["kind"] == "ad" && l["step"] == "touch_ignored") ++n;
    return n;
  }

  tb::testing::TestWorld t;
  std::shared_ptr<FakeOverlay> overlay;
  PointerRoute route;
};

TEST_F(PointerRouteTest, APressHeldWhenACoverAppearsNeverReachesIt) {
  // A swipe on the game; the cover comes mid-swipe; the swipe goes on over it and ends.
  route.Down(t.world, {300, 600});
  t.Frames(1);
  ASSERT_TRUE(t.world.input().held());
  overlay->Show("interstitial");
  for (int i = 0; i < 10; ++i) {
    route.Move(t.world, {300.0f + 20.0f * i, 600});
    t.Frames(1);
  }
  route.Up(t.world, {500, 600});
  t.Frames(1);
  EXPECT_TRUE(overlay->presses.empty());
  EXPECT_TRUE(overlay->releases.empty());
  EXPECT_EQ(Ignored(), 1);  // once for the whole press
  const auto& last = t.world.trace().lines().back();
  EXPECT_EQ(last["format"], "interstitial");
  EXPECT_EQ(last["unit"], "unit-1");
  EXPECT_EQ(last["network"], "primary");
  // The game got none of it after the cover came: no release this frame, nothing held.
  EXPECT_FALSE(t.world.input().released_this_frame());
}

TEST_F(PointerRouteTest, AFingerHeldStillThroughAWholeCoverIsDroppedToo) {
  route.Down(t.world, {300, 600});
  t.Frames(1);
  overlay->Show("consent_form");
  t.Frames(30);
  overlay->Hide();
  t.Frames(1);
  route.Up(t.world, {300, 600});
  t.Frames(1);
  EXPECT_FALSE(t.world.input().released_this_frame());
  EXPECT_FALSE(t.world.input().held());  // cancelled, not left hanging
  EXPECT_EQ(Ignored(), 1);
}

TEST_F(PointerRouteTest, NoPressCountsInTheCoversFirstHalfSecond) {
  overlay->Show("rewarded");
  struct Case {
    double after;  // seconds since the cover appeared
    bool reaches;
  };
  const Case cases[] = {{0.0, false}, {0.25, false}, {0.45, false}, {0.55, true}, {2.0, true}};
  double now = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.after);
    t.Seconds(c.after - now);
    now = c.after;
    const std::size_t before = overlay->releases.size();
    const int ignored = Ignored();
    route.Down(t.world, {360, 900});
    route.Move(t.world, {362, 905});
    route.Up(t.world, {362, 905});
    EXPECT_EQ(overlay->releases.size() - before, c.reaches ? 1u : 0u);
    EXPECT_EQ(Ignored() - ignored, c.reaches ? 0 : 1);
  }
  // Nothing of it reached the game.
  t.Frames(1);
  EXPECT_FALSE(t.world.input().held());
  EXPECT_FALSE(t.world.input().released_this_frame());
}

TEST_F(PointerRouteTest, BannersTakeOnlyPressesThatBeginOnThem) {
  // Begins on the game, slides onto the banner: the game's press to the end.
  route.Down(t.world, {360, 600});
  route.Move(t.world, {360, 50});
  route.Up(t.world, {360, 50});
  t.Frames(1);
  EXPECT_TRUE(overlay->presses.empty());
  EXPECT_TRUE(t.world.input().released_this_frame());
  // Begins on the banner, slides onto the game: the banner's, and the game never sees it.
  route.Down(t.world, {360, 50});
  route.Move(t.world, {360, 600});
  route.Up(t.world, {360, 600});
  t.Frames(1);
  EXPECT_EQ(overlay->presses.size(), 1u);
  EXPECT_EQ(overlay->releases.size(), 1u);
  EXPECT_FALSE(t.world.input().released_this_frame());
  EXPECT_EQ(Ignored(), 0);  // banners drop nothing: they just are not pressed
}

TEST_F(PointerRouteTest, AfterTheCoverGoesTheGameHasItsPressesBack) {
  overlay->Show("interstitial");
  t.Seconds(1);
  route.Down(t.world, {360, 900});  // a deliberate tap on the ad
  overlay->Hide();                  // which closed it (as its close control would)
  route.Up(t.world, {360, 900});
  EXPECT_EQ(overlay->releases.size(), 1u);
  route.Down(t.world, {360, 900});
  t.Frames(1);
  EXPECT_TRUE(t.world.input().held());
  route.Up(t.world, {360, 900});
  t.Frames(1);
  EXPECT_TRUE(t.world.input().released_this_frame());
}

TEST_F(PointerRouteTest, ACancelledPressActsNowhere) {
  route.Down(t.world, {360, 600});  // the game's
  t.Frames(1);
  route.Cancel(t.world);
  t.Frames(1);
  EXPECT_FALSE(t.world.input().held());
  EXPECT_FALSE(t.world.input().released_this_frame());  // no release, so no click
  route.Down(t.world, {360, 50});                       // the banner's
  route.Cancel(t.world);
  route.Up(t.world, {360, 50});  // a stray release after it: nobody's
  EXPECT_TRUE(overlay->releases.empty());
}

}  // namespace
}  // namespace toybox::runtime
