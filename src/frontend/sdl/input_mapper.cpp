/*
 * Turns SDL mouse, finger and key events into calls on the pointer route and the world's key
 * input. `source_` acts as the lock on the one pointer: a press inside the picture takes it, and
 * moves and releases count only from the device that holds it. A release or `Cancel` frees it for
 * the next press. Keys bypass the lock, so they get through while a pointer is held.
 */
#include "frontend/sdl/input_mapper.h"

#include <SDL_keyboard.h>
#include <SDL_touch.h>

#include "engine/input.h"
#include "engine/world.h"

namespace tb::frontend {

std::string KeyName(SDL_Keycode key) {
  // SDL's letter keycodes are lowercase ASCII, so SDLK_c gives 'A' + 2, "C".
  if (key >= SDLK_a && key <= SDLK_z)
    return std::string(1, static_cast<char>('A' + (key - SDLK_a)));
  if (key >= SDLK_0 && key <= SDLK_9)
    return std::string(1, static_cast<char>('0' + (key - SDLK_0)));
  const char* name = SDL_GetKeyName(key);
  return name ? name : "";
}

bool InputMapper::Handle(const SDL_Event& e, World& world, const Letterbox& box) {
  switch (e.type) {
    case SDL_MOUSEBUTTONDOWN: {
      if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) return false;
      const glm::vec2 p(static_cast<float>(e.button.x), static_cast<float>(e.button.y));
      if (source_ != Source::None || !box.ContainsPoint(p)) return false;
      source_ = Source::Mouse;
      last_ = box.PointToLogical(p);
      route_.Down(world, last_);
      return true;
    }
    case SDL_MOUSEMOTION: {
      if (e.motion.which == SDL_TOUCH_MOUSEID || source_ != Source::Mouse) return false;
      last_ = box.PointToLogical({static_cast<float>(e.motion.x), static_cast<float>(e.motion.y)});
      route_.Move(world, last_);
      return true;
    }
    case SDL_MOUSEBUTTONUP: {
      // Another button let go during a drag leaves the pointer held.
      if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT ||
          source_ != Source::Mouse) {
        return false;
      }
      last_ = box.PointToLogical({static_cast<float>(e.button.x), static_cast<float>(e.button.y)});
      route_.Up(world, last_);
      source_ = Source::None;
      return true;
    }
    case SDL_FINGERDOWN: {
      const glm::vec2 n(e.tfinger.x, e.tfinger.y);
      if (source_ != Source::None || !box.ContainsNormalised(n)) return false;
      source_ = Source::Finger;
      finger_ = e.tfinger.fingerId;
      last_ = box.NormalisedToLogical(n);
      route_.Down(world, last_);
      return true;
    }
    case SDL_FINGERMOTION: {
      // `finger_` keeps its old id after a release, so it means something only while `source_` is
      // Finger.
      if (source_ != Source::Finger || e.tfinger.fingerId != finger_) return false;
      last_ = box.NormalisedToLogical({e.tfinger.x, e.tfinger.y});
      route_.Move(world, last_);
      return true;
    }
    case SDL_FINGERUP: {
      if (source_ != Source::Finger || e.tfinger.fingerId != finger_) return false;
      last_ = box.NormalisedToLogical({e.tfinger.x, e.tfinger.y});
      route_.Up(world, last_);
      source_ = Source::None;
      return true;
    }
    case SDL_KEYDOWN: {
      // Holding a key down pushes it once.
      if (e.key.repeat) return false;
      const std::string name = KeyName(e.key.keysym.sym);
      if (name.empty()) return false;
      world.input().PushKey(name);
      return true;
    }
    default:
      return false;
  }
}

// After this, the held button's or finger's later moves and release are ignored until a new press.
void InputMapper::Cancel(World& world) {
  if (source_ == Source::None) return;
  route_.Cancel(world);
  source_ = Source::None;
}

}  // namespace tb::frontend
