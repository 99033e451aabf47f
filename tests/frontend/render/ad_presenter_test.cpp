// The ad presenter draws what the sandbox has on screen where a player expects it, and takes
// the taps meant for the ads. With TOYBOX_SHOT_DIR set, the pictures are written there too.
#include "frontend/render/ad_presenter.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "app/flow_helpers.h"
#include "frontend/render/scene_renderer.h"
#include "services/ads/ad_services.h"
#include "services/ads/sandbox_ad_networks.h"
#include "support/shot_dir.h"
#include "support/test_world.h"

namespace tb::frontend {
namespace {

using ads::AdScreen;
using ads::BannerPosition;

std::uint32_t At(const Framebuffer& f, int x, int y) {
  return f.row(y)[x] & 0x00ffffffu;
}

void Shot(const Framebuffer& frame, const std::string& name) {
  if (const auto dir = ::tb::testing::ShotDir()) {
    std::string err;
    EXPECT_TRUE(WritePng(frame, *dir + "/" + name + ".png", &err)) << err;
  }
}

TEST(AdPresenter, BannersSitAtTheirPositionsAtTheirSize) {
  const AdScreen::Banner small{"u1", ads::AdSize::Banner(), BannerPosition::Bottom, true};
  const AdScreen::Banner medium{"u2", ads::AdSize::MediumRectangle(), BannerPosition::Center,
                                false};
  const PixelRect s = AdPresenter::BannerRect(small, 720, 1280);
  EXPECT_EQ(s.x1 - s.x0, 640);  // 320 dp on a 360 dp wide screen of 720 px
  EXPECT_EQ(s.y1 - s.y0, 100);
  EXPECT_EQ(s.y1, 1280);
  EXPECT_EQ(s.x0, 40);
  const PixelRect m = AdPresenter::BannerRect(medium, 720, 1280);
  EXPECT_EQ(m.x0, 60);
  EXPECT_EQ(m.y0, (1280 - 500) / 2);
  const AdScreen::Banner corner{"u3", ads::AdSize::Banner(), BannerPosition::TopRight, true};
  const PixelRect c = AdPresenter::BannerRect(corner, 720, 1280);
  EXPECT_EQ(c.x1, 720);
  EXPECT_EQ(c.y0, 0);

  testing::TestWorld t;
  AdScreen& screen = ads::Screen(t.world);
  screen.banners = {small, medium};
  Framebuffer frame(720, 1280);
  frame.Clear(0xff000000u);
  AdPresenter presenter;
  presenter.Draw(t.world, frame);
  EXPECT_NE(At(frame, s.x0 + 1, s.y0 + 1), 0u);  // the border is drawn
  EXPECT_EQ(At(frame, 5, 5), 0u);                // nothing elsewhere
  EXPECT_NE(At(frame, m.x0 + 10, m.y0 + 10), At(frame, s.x0 + 10, s.y0 + 10));  // empty vs filled
  EXPECT_TRUE(presenter.Press(t.world, {360, 1250}));
  presenter.Release(t.world, {360, 1250});
  EXPECT_FALSE(presenter.Press(t.world, {360, 300}));
}

// A tap acts as a button's: let go over the control it was pressed on.
void Tap(AdPresenter& presenter, World& world, glm::vec2 down, glm::vec2 up) {
  EXPECT_TRUE(presenter.Press(world, down));
  presenter.Release(world, up);
}

TEST(AdPresenter, FullScreenAdTakesEveryTapAndClosesByItsControl) {
  testing::TestWorld t;
  AdScreen& screen = ads::Screen(t.world);
  int closes = 0, clicks = 0;
  screen.full_screen = AdScreen::FullScreen{"primary", "interstitial", "u", 3.2, false};
  screen.close = [&] { ++closes; };
  screen.click = [&] { ++clicks; };
  Framebuffer frame(720, 1280);
  AdPresenter presenter;
  presenter.Draw(t.world, frame);
  const PixelRect close = AdPresenter::CloseRect(720, 1280);
  const std::uint32_t waiting = At(frame, close.x0 + 2, close.y0 + 2);
  screen.full_screen->seconds_left = 0;
  screen.full_screen->closable = true;
  presenter.Draw(t.world, frame);
  EXPECT_NE(At(frame, close.x0 + 2, close.y0 + 2), waiting);  // the control turns live
  const glm::vec2 on_close{(close.x0 + close.x1) / 2.0f, (close.y0 + close.y1) / 2.0f};
  Tap(presenter, t.world, on_close, {100, 900});  // slid off: nothing
  Tap(presenter, t.world, {100, 900}, on_close);  // slid onto the control: nothing either
  EXPECT_EQ(closes, 0);
  EXPECT_EQ(clicks, 0);
  EXPECT_TRUE(presenter.Press(t.world, on_close));
  EXPECT_EQ(closes, 0);  // a press alone does not act
  presenter.Release(t.world, on_close);
  Tap(presenter, t.world, {100, 900}, {110, 905});
  EXPECT_EQ(closes, 1);
  EXPECT_EQ(clicks, 1);
}

TEST(AdPresenter, ConsentDialogAnswers) {
  testing::TestWorld t;
  AdScreen& screen = ads::Screen(t.world);
  std::vector<bool> answers;
  screen.consent = AdScreen::ConsentDialog{"Required"};
  screen.answer = [&](bool a) { answers.push_back(a); };
  AdPresenter presenter;
  const PixelRect agree = AdPresenter::AgreeRect(720, 1280);
  const PixelRect decline = AdPresenter::DeclineRect(720, 1280);
  const glm::vec2 on_agree{agree.x0 + 5.0f, agree.y0 + 5.0f};
  const glm::vec2 on_decline{decline.x0 + 5.0f, decline.y0 + 5.0f};
  Tap(presenter, t.world, on_agree, on_agree);
  Tap(presenter, t.world, on_decline, on_decline);
  Tap(presenter, t.world, on_agree, on_decline);  // changed its mind on the way: no answer
  Tap(presenter, t.world, {2, 2}, {2, 2});        // modal: taken, no answer
  EXPECT_EQ(answers, (std::vector<bool>{true, false}));
}

// The game's scenes with the sandbox: the app-open ad on the first main menu, the medium
// banner at the centre of the loading screen.
TEST(AdPresenter, SandboxAdsOverTheGamesScenes) {
  testing::TestWorld t;
  ads::MainThreadExecutor executor;
  ads::SandboxSettings settings;
  settings.consent_status = ads::ConsentStatus::Required;
  ads::AdSandbox sandbox(settings, 1, [] { return true; });
  executor.Install(t.world);
  sandbox.Install(t.world);
  auto& s = ads::Services(t.world);
  s.primary = &sandbox.primary();
  s.fallback = &sandbox.fallback();
  s.consent = &sandbox.consent();
  s.executor = &executor;
  t.LoadContent("Splash");
  SceneRenderer renderer;
  AdPresenter presenter;
  Framebuffer frame(t.world.screen().width, t.world.screen().height);
  auto draw = [&](const std::string& name) {
    renderer.Draw(t.world, frame);
    presenter.Draw(t.world, frame);
    Shot(frame, name);
  };
  t.Seconds(1.2);
  ASSERT_TRUE(ads::Screen(t.world).consent);
  draw("ads-consent");
  t.Seconds(7);  // the splash goes on under the form (answered at 5.6 s): the menu at 7.35 s
  ASSERT_EQ(t.world.active_scene_name(), "MainMenu");
  ASSERT_TRUE(ads::Screen(t.world).full_screen);
  EXPECT_EQ(ads::Screen(t.world).full_screen->format, "app_open");
  draw("ads-app-open");
  ads::Screen(t.world).close();  // not yet: the countdown runs
  t.Frames(1);
  EXPECT_TRUE(ads::Screen(t.world).full_screen);
  t.Seconds(5);
  EXPECT_FALSE(ads::Screen(t.world).full_screen);  // closed itself (auto_close)
  toybox::testing::Click(t.world, "PlayButton");
  t.Seconds(1);
  ASSERT_EQ(t.world.active_scene_name(), "FakeLoading");
  const auto& banners = ads::Screen(t.world).banners;
  ASSERT_EQ(banners.size(), 1u);
  EXPECT_EQ(banners[0].position, BannerPosition::Center);
  EXPECT_EQ(banners[0].size, ads::AdSize::MediumRectangle());
  draw("ads-loading-medium-banner");
  t.Seconds(6);
  // Mode selection: the medium banner has gone, the two small banners run along the top and
  // the bottom edge.
  ASSERT_EQ(t.world.active_scene_name(), "ModeSelection");
  std::vector<BannerPosition> positions;
  for (const auto& b : ads::Screen(t.world).banners) {
    EXPECT_EQ(b.size, ads::AdSize::Banner());
    positions.push_back(b.position);
  }
  EXPECT_EQ(positions, (std::vector<BannerPosition>{BannerPosition::Top, BannerPosition::Bottom}));
  draw("ads-mode-selection-banners");
}

}  // namespace
}  // namespace tb::frontend
