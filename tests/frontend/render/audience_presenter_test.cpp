// The age screen and the parental gate as the front end draws them over the game: where
// their keys are, the picture each shows, what they cover and what covers them, and the
// presses they take. With TOYBOX_SHOT_DIR set, the pictures are written there at half size
// (docs/screenshots/AgeScreen.png, ParentalGate.png).
#include "frontend/render/audience_presenter.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "frontend/render/ad_presenter.h"
#include "frontend/render/scene_renderer.h"
#include "services/ads/ad_screen.h"
#include "services/audience/age_screen.h"
#include "services/audience/audience.h"
#include "services/audience/audience_screen.h"
#include "services/audience/parental_gate.h"
#include "support/shot_dir.h"
#include "support/test_world.h"

namespace tb::frontend::audience_screens {
namespace {

using audience::AudienceScreen;
using audience::Control;

glm::ivec3 Rgb(const Framebuffer& f, int x, int y) {
  const std::uint32_t p = f.row(y)[x];
  return {static_cast<int>((p >> 16) & 0xff), static_cast<int>((p >> 8) & 0xff),
          static_cast<int>(p & 0xff)};
}

// Pixels of the rectangle's middle band that are near white (a key's label).
int WhitePixels(const Framebuffer& f, const std::array<float, 4>& r) {
  int n = 0;
  for (int y = static_cast<int>(r[1] + r[3] * 0.25f); y < static_cast<int>(r[1] + r[3] * 0.75f);
       ++y)
    for (int x = static_cast<int>(r[0] + r[2] * 0.25f); x < static_cast<int>(r[0] + r[2] * 0.75f);
         ++x) {
      const glm::ivec3 c = Rgb(f, x, y);
      n += c.x > 235 && c.y > 235 && c.z > 235;
    }
  return n;
}

void Shot(const Framebuffer& frame, const std::string& name) {
  if (const auto dir = ::tb::testing::ShotDir()) {
    std::string err;
    EXPECT_TRUE(WritePng(frame, *dir + "/" + name + ".png", &err, 2)) << err;
  }
}

struct Screens : ::testing::Test {
  testing::TestWorld t;
  SceneRenderer renderer;
  AdPresenter presenter;
  Framebuffer frame{720, 1280};

  void SetUp() override { t.LoadContent("MainMenu"); }
  void Draw() {
    renderer.Draw(t.world, frame);
    presenter.Draw(t.world, frame);
  }
  std::optional<Control> Find(const std::string& name) {
    return audience::FindControl(t.world, name);
  }
  // A tap on the named control, as the pointer route hands it on: press, then release.
  bool PressOn(const std::string& name) {
    const auto c = Find(name);
    EXPECT_TRUE(c) << name;
    if (!c) return false;
    const glm::vec2 p{c->rect[0] + c->rect[2] / 2, c->rect[1] + c->rect[3] / 2};
    const bool taken = presenter.Press(t.world, p);
    if (taken) presenter.Release(t.world, p);
    return taken;
  }
};

TEST_F(Screens, TheAgeScreenShowsItsPadOverTheVeiledGame) {
  Draw();
  const glm::ivec3 corner_before = Rgb(frame, 20, 20);
  audience::Begin(t.world, audience::Audience::Mixed, std::nullopt);
  audience::AskAge(t.world);
  Draw();
  Shot(frame, "AgeScreen");
  // The game shows through a darker veil beside the panel.
  const glm::ivec3 corner = Rgb(frame, 20, 20);
  EXPECT_LT(corner.x + corner.y + corner.z, corner_before.x + corner_before.y + corner_before.z);
  EXPECT_GT(corner.x + corner.y + corner.z, 0);
  for (const Control& c : audience::Controls(AudienceScreen::Kind::Age, 720, 1280)) {
    if (c.role == Control::Role::Backdrop) continue;
    // Every key: a blue, grey or green face with a large white picture on it.
    EXPECT_GT(WhitePixels(frame, c.rect), 150) << c.name;
    const glm::ivec3 face = Rgb(frame, static_cast<int>(c.rect[0] + 18),
                                static_cast<int>(c.rect[1] + c.rect[3] * 0.7f));
    EXPECT_LT(face.x, 200) << c.name;
  }
  // Nothing typed: the entry box is plain white, no hint in it.
  const auto entry = audience::EntryRect(720, 1280);
  EXPECT_LT(WhitePixels(frame, entry), static_cast<int>(entry[2] * entry[3] / 4) + 1);
  EXPECT_GT(WhitePixels(frame, entry), static_cast<int>(entry[2] * entry[3] / 4 * 0.95f));
}

TEST_F(Screens, TheGateTakesEveryPressAndFullScreenAdsCoverIt) {
  audience::Begin(t.world, audience::Audience::Children, true);
  audience::InstallGate(t.world);
  ads::AdScreen& ads = ads::Screen(t.world);
  ads.banners = {{"u", ads::AdSize::Banner(), ads::BannerPosition::Top, true}};
  t.world.system().OpenUrl("https://example.org/");
  ASSERT_TRUE(audience::Screen(t.world).shown);
  Draw();
  Shot(frame, "ParentalGate");
  // The banner is under the veil with the game: the gate is what a finger meets, and it is
  // the cover the touch guard sees.
  EXPECT_TRUE(presenter.Press(t.world, {360, 50}));
  presenter.Release(t.world, {360, 50});
  const auto cover = presenter.CoverNow(t.world);
  ASSERT_TRUE(cover);
  EXPECT_EQ(cover->format, "parental_gate");
  EXPECT_EQ(cover->network, "audience");
  EXPECT_TRUE(t.world.input_blocked()) << "the game's input is held, not the game";
  EXPECT_TRUE(PressOn("GateKey4"));
  EXPECT_EQ(audience::Screen(t.world).shown->entry, "4");
  // A key acts on release over the key it was pressed on; slid off it, nothing.
  const auto key = Find("GateKey6"), other = Find("GateKey9");
  presenter.Press(t.world, {key->rect[0] + 10, key->rect[1] + 10});
  presenter.Release(t.world, {other->rect[0] + 10, other->rect[1] + 10});
  EXPECT_EQ(audience::Screen(t.world).shown->entry, "4");
  // A full-screen ad opening meanwhile is drawn over the gate and takes the presses.
  int closes = 0;
  ads.full_screen = ads::AdScreen::FullScreen{"primary", "interstitial", "u", 0, true};
  ads.close = [&] { ++closes; };
  Draw();
  const glm::ivec3 middle = Rgb(frame, 40, 640);
  EXPECT_LT(middle.x + middle.y + middle.z, 3 * 50) << "the ad's dark field";
  EXPECT_TRUE(PressOn("GateKey5"));
  EXPECT_EQ(audience::Screen(t.world).shown->entry, "4");
  ads.full_screen.reset();
  EXPECT_TRUE(PressOn("GateClose"));
  EXPECT_FALSE(audience::Screen(t.world).shown);
  // Gone: presses reach the game again.
  EXPECT_FALSE(presenter.Press(t.world, {360, 640}));
  EXPECT_FALSE(t.world.input_blocked());
  EXPECT_FALSE(presenter.CoverNow(t.world));
  EXPECT_TRUE(t.system.opened.empty());
}

}  // namespace
}  // namespace tb::frontend::audience_screens
