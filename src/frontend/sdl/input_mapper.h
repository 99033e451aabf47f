// SDL input events to the engine's touch-like input.
//
// The engine has one pointer. A mouse is a finger only while its left button is held; a
// touch screen's first finger down is the pointer until it lifts (further fingers are
// ignored meanwhile). Mouse events that SDL synthesises from touches are dropped, so a tap
// is never counted twice. A press on the letterbox bars is ignored; a held pointer that
// slides onto a bar stays on the picture's edge. Presses, in logical pixels, take the same
// route as a script's (runtime/pointer_route.h): the overlay (the ad presenter) may take one
// before the game sees it, and then its moves and release stay away from the game too. Keys:
// letters as "A" to "Z", digits as "0" to "9", others by SDL's key name ("Space", "Escape",
// "Return", "Left").
#pragma once

#include <SDL_events.h>

#include <cstdint>
#include <string>

#include "frontend/render/letterbox.h"
#include "runtime/pointer_route.h"

namespace tb {
class World;
}

namespace tb::frontend {

// The engine's name for a key.
std::string KeyName(SDL_Keycode key);

class InputMapper {
 public:
  // Feeds one event to `input`; answers whether it was an input event this mapper took.
  bool Handle(const SDL_Event& e, World& world, const Letterbox& box);
  // Ends a held pointer (the window lost the mouse or went to the background).
  void Cancel(World& world);
  bool held() const { return source_ != Source::None; }
  // Offered every press first; none: every press goes to the game.
  void SetOverlay(std::shared_ptr<toybox::runtime::Overlay> overlay) {
    route_.SetOverlay(std::move(overlay));
  }

 private:
  toybox::runtime::PointerRoute route_;
  enum class Source { None, Mouse, Finger };
  Source source_ = Source::None;
  SDL_FingerID finger_ = 0;
  glm::vec2 last_{0.0f};
};

}  // namespace tb::frontend
