// The page's touch, mouse and key events to the engine's one pointer, with the window's
// rules: the first finger down drives the pointer until it lifts (other fingers are ignored
// meanwhile); the mouse is a finger while its main button is held; a press on the letterbox
// bars is ignored, and a held pointer that slides onto a bar stays on the picture's edge.
// Touch events are kept from the browser (no scrolling, zooming, or mouse events made up
// from them, so a tap counts once). Presses take the press route (runtime/pointer_route.h):
// the ad presenter may take one first. Keys are named as the window names them ("A".."Z",
// "0".."9", "Space", "Escape", "Return", "Left", ...).
#pragma once

#include <string>

#include "frontend/render/letterbox.h"
#include "runtime/pointer_route.h"

namespace tb {
class World;
}

namespace tb::frontend {

// The engine's name for a key from a KeyboardEvent's code; empty for keys it has no name for.
std::string KeyNameForCode(const std::string& code);

class BrowserInput {
 public:
  // Listens on the canvas `target` (a CSS selector) and on the window for keys.
  BrowserInput(World& world, const char* target);
  ~BrowserInput();
  BrowserInput(const BrowserInput&) = delete;
  BrowserInput& operator=(const BrowserInput&) = delete;

  void SetLetterbox(const Letterbox& box) { box_ = box; }
  void SetOverlay(std::shared_ptr<toybox::runtime::Overlay> overlay) {
    route_.SetOverlay(std::move(overlay));
  }
  // Ends a held pointer (the page went to the background).
  void Cancel();

  // The event handlers (public for the html5 callbacks); points in CSS pixels of the canvas.
  bool FingerDown(long id, float x, float y);
  bool FingerMove(long id, float x, float y);
  bool FingerUp(long id, float x, float y);
  bool MouseDown(float x, float y);
  bool MouseMove(float x, float y);
  bool MouseUp(float x, float y);
  bool Key(const std::string& code, bool repeat);

 private:
  enum class Source { None, Mouse, Finger };

  World& world_;
  std::string target_;
  toybox::runtime::PointerRoute route_;
  Letterbox box_;
  Source source_ = Source::None;
  long finger_ = 0;
  glm::vec2 last_{0.0f};
};

}  // namespace tb::frontend
