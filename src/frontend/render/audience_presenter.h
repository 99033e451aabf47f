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

#include <glm/vec2.hpp>
#include <string>

#include "frontend/render/draw_target.h"
#include "frontend/render/procedural_art.h"
#include "frontend/render/text_renderer.h"

namespace tb {
class World;
}

namespace tb::frontend {

class AudiencePresenter {
 public:
  // A press that lands in a screen's first moments is not counted: the finger was most
  // likely meant for what was there before.
  static constexpr double kSettleSeconds = 0.5;

  // Whether a screen is up now.
  static bool Up(World& world);
  void Draw(World& world, DrawTarget& frame, TextRenderer& text);
  // True while a screen is up (it takes every press); the press goes to the control under
  // it, if any.
  bool Press(World& world, glm::vec2 point);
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
};

}  // namespace tb::frontend
