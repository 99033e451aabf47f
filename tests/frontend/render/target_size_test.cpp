// Room for a child's finger: every control of every scene, and the sandbox ads' own
// controls, is at least 48 x 48 CSS px on a 390 x 844 phone and at least 8 CSS px from the
// edge of any banner its scene shows. The 720 x 1280 layout is drawn 390 px wide there
// (390 / 720 CSS px per logical px), so: at least 89 logical px a side and 15 from a banner.
//
// The walk is a table of every scene's rectangles, built from the content: a control is any
// object, shown now or later (inactive panels too), with a rectangle on screen and a
// component that takes presses, clicks or drags (buttons, tiles, drag tools), or one of the
// trading table's gesture objects, which the camera's tap reading takes. A new control in
// any scene is checked without touching this file.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <sstream>
#include <string>
#include <vector>

#include "ads/admob_ads_manager.h"
#include "ads/placement/scene_banners.h"
#include "app/fake_loading.h"
#include "engine/object.h"
#include "engine/pointer.h"
#include "frontend/render/ad_presenter.h"
#include "services/audience/audience_screen.h"
#include "support/test_world.h"

namespace tb::frontend::target_size {
namespace {

constexpr float kMinSide = 89.0f;     // 48 CSS px
constexpr float kMinFromBanner = 15;  // 8 CSS px
constexpr int kWidth = 720, kHeight = 1280;

struct Rect {
  float x0, y0, x1, y1;
};

Rect Of(const PixelRect& r) {
  return {static_cast<float>(r.x0), static_cast<float>(r.y0), static_cast<float>(r.x1),
          static_cast<float>(r.y1)};
}

// The gap between two rectangles' edges; 0 when they touch or overlap.
float Gap(const Rect& a, const Rect& b) {
  const float dx = std::max({0.0f, b.x0 - a.x1, a.x0 - b.x1});
  const float dy = std::max({0.0f, b.y0 - a.y1, a.y0 - b.y1});
  return std::max(dx, dy);
}

struct Control {
  std::string scene, object;
  Rect rect;
  std::vector<Rect> banners;  // what its scene may show beside it
};

// Gesture objects the trading camera reads taps on (by tag).
bool IsGesture(const GameObject& o) {
  return o.tag() == "add" || o.tag() == "deal" || o.tag() == "end";
}

bool TakesPresses(const GameObject& o) {
  constexpr unsigned kPress = kPointerDown | kPointerClick | kPointerDrag;
  for (const auto& c : o.components()) {
    // A pop-it board's puzzle pieces are the board itself, cut to its shape (a piece one
    // cell wide is a cell wide): what the toy is made of, as its bubbles are, not a control.
    if (c->type() && c->type()->name == "ObjectDragging") return false;
  }
  for (const auto& c : o.components())
    if (c->PointerEvents() & kPress) return true;
  return IsGesture(o);
}

std::optional<Rect> RectOf(const GameObject& o) {
  for (const auto& c : o.components()) {
    if (auto r = c->ScreenRect())
      return Rect{(*r)[0], (*r)[1], (*r)[0] + (*r)[2], (*r)[1] + (*r)[3]};
  }
  return std::nullopt;
}

// Where the ad layer puts the two small banners, from its editor-set fields.
std::vector<ads::AdScreen::Banner> SmallBanners() {
  testing::TestWorld t;
  t.LoadContent("Splash");
  std::vector<ads::AdScreen::Banner> out;
  for (GameObject* o : t.world.objects()) {
    if (!o) continue;
    if (auto* m = o->GetComponent<toybox::AdmobAdsManager>()) {
      for (auto p : {m->banner1, m->banner2})
        out.push_back({"", ads::AdSize::Banner(), static_cast<ads::BannerPosition>(p), true});
    }
  }
  return out;
}

std::vector<Control> EveryScenesControls() {
  const auto small = SmallBanners();
  std::vector<Control> out;
  testing::TestWorld names;
  names.LoadContent("Splash");
  for (const std::string& scene : names.world.scene_source()->SceneNames()) {
    testing::TestWorld t;
    t.LoadContent(scene);
    t.Seconds(1);  // what the scene makes at its start is there too
    std::vector<Rect> banners;
    for (GameObject* o : t.world.objects()) {
      if (!o) continue;
      if (o->GetComponent<toybox::SceneBanners>())
        for (const auto& b : small)
          banners.push_back(Of(AdPresenter::BannerRect(b, kWidth, kHeight)));
      if (o->GetComponent<toybox::fakeLoading>())
        banners.push_back(Of(AdPresenter::BannerRect(
            {"", ads::AdSize::MediumRectangle(), ads::BannerPosition::Center, true}, kWidth,
            kHeight)));
    }
    for (GameObject* o : t.world.objects()) {
      if (!o || !TakesPresses(*o)) continue;
      if (auto r = RectOf(*o)) out.push_back({t.world.active_scene_name(), o->name(), *r, banners});
    }
  }
  // The sandbox ads' own controls, over every scene (a full-screen cover hides the banners).
  const Rect close = Of(AdPresenter::CloseRect(kWidth, kHeight));
  const Rect agree = Of(AdPresenter::AgreeRect(kWidth, kHeight));
  const Rect decline = Of(AdPresenter::DeclineRect(kWidth, kHeight));
  out.push_back({"(full-screen ad)", "close control", close, {}});
  out.push_back({"(consent form)", "Consent", agree, {}});
  out.push_back({"(consent form)", "Do not consent", decline, {}});
  // The age screen and the parental gate, drawn over any scene and its small banners.
  std::vector<Rect> edges;
  for (const auto& b : small) edges.push_back(Of(AdPresenter::BannerRect(b, kWidth, kHeight)));
  for (auto kind : {audience::AudienceScreen::Kind::Age, audience::AudienceScreen::Kind::Gate}) {
    for (const audience::Control& c : audience::Controls(kind, kWidth, kHeight)) {
      if (c.role == audience::Control::Role::Backdrop) continue;
      const auto& r = c.rect;
      out.push_back(
          {kind == audience::AudienceScreen::Kind::Gate ? "(parental gate)" : "(age screen)",
           c.name, Rect{r[0], r[1], r[0] + r[2], r[1] + r[3]}, edges});
    }
  }
  return out;
}

TEST(TargetSize, EveryControlIsBigEnoughAndClearOfTheBanners) {
  const std::vector<Control> controls = EveryScenesControls();
  ASSERT_GT(controls.size(), 20u);  // the walk found the scenes' buttons
  std::ostringstream faults;
  for (const Control& c : controls) {
    const float w = c.rect.x1 - c.rect.x0, h = c.rect.y1 - c.rect.y0;
    if (w < kMinSide || h < kMinSide)
      faults << c.scene << " / " << c.object << ": " << w << " x " << h << "\n";
    for (const Rect& b : c.banners) {
      const float gap = Gap(c.rect, b);
      if (gap < kMinFromBanner)
        faults << c.scene << " / " << c.object << ": " << gap << " px from a banner at y " << b.y0
               << "\n";
    }
  }
  EXPECT_EQ(faults.str(), "");
}

TEST(TargetSize, TheGapIsMeasuredEdgeToEdge) {
  const Rect banner{40, 1180, 680, 1280};
  EXPECT_EQ(Gap({100, 1000, 200, 1165}, banner), 15);  // above it
  EXPECT_EQ(Gap({100, 1100, 200, 1190}, banner), 0);   // into it
  EXPECT_EQ(Gap({0, 1200, 25, 1260}, banner), 15);     // beside it
}

}  // namespace
}  // namespace tb::frontend::target_size
