#include "app/splash_screen.h"

#include <gtest/gtest.h>

#include <optional>

#include "ads/handler.h"
#include "app/trace_lines.h"
#include "support/test_world.h"

namespace toybox {
namespace {

using tb::testing::TestWorld;

struct SplashCase {
  bool splash;
  // Frames after the first full frame: the ad layer switched on, the next scene loaded.
  std::optional<int> ads_on_after;
  int load_after_min, load_after_max;
};

// The splash waits 1 s, then 3 s (60 and 240 frames; one more for float sums); the plain
// bar loads in the very frame it is full and leaves the ad layer off.
TEST(SplashScreen, ActsOnceWhenTheBarIsFull) {
  const SplashCase cases[] = {
      {false, std::nullopt, 0, 0},
      {true, 60, 240, 242},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.splash ? "splash" : "plain bar");
    TestWorld t;
    t.LoadContent("Splash");
    auto* screen = t.world.FindObjectOfType<SplashScreen>();
    ASSERT_NE(screen, nullptr);
    screen->splashScreen = c.splash;
    tb::Image* bar = screen->loadingImage.get();
    ASSERT_NE(bar, nullptr);

    int frame = 0;
    auto in_splash = [&] { return t.world.active_scene_name() == "Splash"; };
    // The plain bar loads in the frame it fills, so the scene test comes first: the bar is
    // gone with its scene.
    while (in_splash() && bar->fill_amount() < 1.0f) {
      t.Frames(1);
      ++frame;
    }
    const int full = frame;
    // Full at about 3.3 s, not earlier.
    EXPECT_NEAR(full * TestWorld::kStep, 1.0 / 0.3, 0.05);

    std::optional<int> ads_on;
    while (in_splash() && frame < full + 600) {
      t.Frames(1);
      ++frame;
      if (!ads_on && in_splash() && Handler::Find(t.world)) ads_on = frame - full;
      if (frame == full + 10) {
        EXPECT_EQ(t.world.scheduler().running(), 1u) << "the splash sequence started again";
      }
    }
    EXPECT_EQ(t.world.active_scene_name(), "MainMenu");
    EXPECT_GE(frame - full, c.load_after_min);
    EXPECT_LE(frame - full, c.load_after_max);
    EXPECT_EQ(ads_on.has_value(), c.ads_on_after.has_value());
    if (ads_on && c.ads_on_after) {
      EXPECT_GE(*ads_on, *c.ads_on_after);
      EXPECT_LE(*ads_on, *c.ads_on_after + 1);
    }
    // Switched on, the ad layer is kept; never switched on, it went with the scene.
    EXPECT_EQ(Handler::Find(t.world) != nullptr, c.ads_on_after.has_value());
    EXPECT_EQ(testing::ScenesLoaded(t.world), (std::vector<std::string>{"Splash", "MainMenu"}));
  }
}

}  // namespace
}  // namespace toybox
