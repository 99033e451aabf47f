// Presents the sandbox ad networks' ads as a player would see test ads: banners as labelled
// rectangles of their size at their positions, full-screen interstitials and rewarded videos
// with a countdown and a close control, and the consent form as a dialog. It draws over a
// finished frame of the world and takes the taps that land on an ad before the game sees
// them. Between its banners and its full-screen ads it draws the age screen and the
// parental gate (audience_presenter.h), which take every press while they are up.
//
// Hooks into the front end:
//   drawing: as an overlay of the scene renderer, so the window and headless screenshots
//            show the same ads:   renderer.AddOverlay([&](PaintContext& c) { p.Draw(c); });
//            (or, without that hook, p.Draw(world, frame) after SceneRenderer::Draw)
//   input:   it is the pointer route's overlay (runtime/pointer_route.h), whose touch guard
//            keeps presses a child did not mean for an ad away from it. A tap acts as a
//            button's does: on release, over the control it was pressed on.
#pragma once

#include <glm/vec2.hpp>
#include <optional>

#include "frontend/render/audience_presenter.h"
#include "frontend/render/draw_target.h"
#include "frontend/render/framebuffer.h"
#include "frontend/render/paint_context.h"
#include "frontend/render/text_renderer.h"
#include "runtime/pointer_route.h"
#include "services/ads/ad_screen.h"

namespace tb {
class World;
}

namespace tb::frontend {

class AdPresenter final : public toybox::runtime::Overlay {
 public:
  // Banner sizes are density-independent pixels of a 360-wide phone.
  static constexpr float kDensityWidth = 360.0f;

  void Draw(World& world, Framebuffer& frame);
  void Draw(PaintContext& ctx) { Draw(ctx.world, ctx.frame, ctx.text); }

  // The full-screen ad or the consent form on screen (the form over an ad).
  std::optional<toybox::runtime::Cover> CoverNow(World& world) override;
  std::uint64_t CoversShown(World& world) override;
  // A press at `point` (pixels, origin top-left). True when an ad took it: anywhere while a
  // full-screen ad or the consent form is up, or on a banner.
  bool Press(World& world, glm::vec2 point) override;
  // Its release: the close control closes, the ad's body counts a click, the form's choices
  // answer, each when let go over the control the press began on.
  void Release(World& world, glm::vec2 point) override;

  // Where things sit on a screen of `width` x `height` pixels.
  static PixelRect BannerRect(const ads::AdScreen::Banner& banner, int width, int height);
  static PixelRect CloseRect(int width, int height);
  static PixelRect AgreeRect(int width, int height);
  static PixelRect DeclineRect(int width, int height);

 private:
  void Draw(World& world, DrawTarget& frame, TextRenderer& text);
  static void Fill(DrawTarget& frame, const PixelRect& r, const glm::vec4& colour);
  static void Label(DrawTarget& frame, TextRenderer& text, const PixelRect& r,
                    const std::string& words, int size, const glm::vec4& colour, bool bold = false);

  // Audience: the age screen or the parental gate (it places its own controls).
  enum class Control { None, Banner, Close, Body, Agree, Decline, Audience };
  static Control ControlAt(World& world, glm::vec2 point);

  TextRenderer text_;
  Control pressed_ = Control::None;
  AudiencePresenter audience_;
};

}  // namespace tb::frontend
