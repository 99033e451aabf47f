// The one way pointer input reaches the game, from the window's mouse and fingers and from a
// script's taps, drags and pointer steps alike: each press is first offered to what is drawn
// over the game (the sandbox ad presenter). A press taken there never reaches the game, and
// neither do the moves and the release of that press; every other event goes on to the
// world's input unchanged.
#pragma once

#include <functional>
#include <glm/vec2.hpp>

namespace tb {
class Input;
class World;
}  // namespace tb

namespace toybox::runtime {

// Offered a press at a screen point (pixels, origin top-left) before the game sees it; true
// when it took the press.
using PressHook = std::function<bool(tb::World& world, glm::vec2 point)>;

class PointerRoute {
 public:
  // Offered each press first; none: every press goes to the game.
  using Hook = std::function<bool(glm::vec2 point)>;
  void SetHook(Hook hook) { hook_ = std::move(hook); }

  void Down(tb::Input& input, glm::vec2 point);
  void Move(tb::Input& input, glm::vec2 point);
  void Up(tb::Input& input, glm::vec2 point);
  // The press being held was taken by the hook.
  bool taken() const { return taken_; }

 private:
  Hook hook_;
  bool taken_ = false;
};

}  // namespace toybox::runtime
