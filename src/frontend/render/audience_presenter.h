// Draws the age screen and the parental gate (services/audience/audience_screen.h) over the
// game, as the ad presenter draws the sandbox's ads, and takes every press while one is up:
// the screen holds the game's input (not the game: it plays on behind). The ad presenter
// calls it between its banners and its full-screen ads (ad_presenter.h), so the window,
// headless screenshots and the browser show and answer it alike.
//
// Look: a soft veil over the game, a cream panel, a picture at the top (a cake with candles
// for the age, a padlock for the grown-ups' gate), the typed digits in a box that shakes
// when an answer is refused, and a pad of chunky rounded keys with large digits.
#pragma once

#include <cstdint>
#include <glm/vec2.hpp>
#include <optional>
#include <string>

#include "frontend/render/draw_target.h"
#include "frontend/render/procedural_art.h"
#include "frontend/render/text_renderer.h"
#include "runtime/pointer_route.h"

namespace tb {
class World;
}

namespace tb::frontend {

class AudiencePresenter {
 public:
  // Whether a screen is up now.
  static bool Up(World& world);
  // The screen as the pointer route's touch guard sees it (runtime/pointer_route.h): network
  // "audience", format "age_screen" or "parental_gate"; none while nothing is up.
  static std::optional<toybox::runtime::Cover> CoverNow(World& world);
  // Screens put up so far.
  static std::uint64_t CoversShown(World& world);
  void Draw(World& world, DrawTarget& frame, TextRenderer& text);
  // A press the touch guard let through, while a screen is up (it takes every press): the
  // control under it is noted.
  void Press(World& world, glm::vec2 point);
  // Its release: a key acts as a button does, when let go over the control it was pressed on.
  void Release(World& world, glm::vec2 point);
  void EndFrame() { art_.EndFrame(); }

 private:
  // A sprite of `shape` at the rectangle's size, tinted.
  void Shape(DrawTarget& frame, Sprite::Shape shape, float x, float y, float w, float h,
             const glm::vec4& colour, float radius = 24.0f);
  void Key(DrawTarget& frame, TextRenderer& text, float x, float y, float w, float h,
           const std::string& label, const glm::vec4& face, float scale);
  void Cake(DrawTarget& frame, float x, float y, float s);
  void Padlock(DrawTarget& frame, float x, float y, float s);

  ArtCache art_;
  std::string pressed_;  // the control pressed, until its release
};

}  // namespace tb::frontend
