/*
 * Turns the browser's touch, mouse and keydown callbacks into pointer calls on route_ and key
 * names pushed to the world's input. The free callbacks recover the object from their data pointer
 * and forward to its handlers. Those handlers share source_, which says who holds the pointer: a
 * press claims it only from None, moves and releases count only for the holder, and a release or
 * Cancel gives it back. Positions pass through box_ into logical coordinates before route_ sees
 * them.
 */
#include "frontend/web/browser_input.h"

#include <emscripten/html5.h>

#include <map>

#include "engine/input.h"
#include "engine/world.h"

namespace tb::frontend {
namespace {

// The pointer is the `this` given at registration, so the object must stay at one address while
// its callbacks are set.
BrowserInput& Of(void* data) {
  return *static_cast<BrowserInput*>(data);
}

EM_BOOL OnTouch(int type, const EmscriptenTouchEvent* e, void* data) {
  BrowserInput& in = Of(data);
  for (int i = 0; i < e->numTouches; ++i) {
    const EmscriptenTouchPoint& t = e->touches[i];
    // The event also lists touches that did not cause it. Without this test, lifting a second
    // finger would end the first one's press.
    if (!t.isChanged) continue;
    const auto x = static_cast<float>(t.targetX), y = static_cast<float>(t.targetY);
    if (type == EMSCRIPTEN_EVENT_TOUCHSTART) {
      in.FingerDown(t.identifier, x, y);
    } else if (type == EMSCRIPTEN_EVENT_TOUCHMOVE) {
      in.FingerMove(t.identifier, x, y);
    } else {
      in.FingerUp(t.identifier, x, y);  // touchend and touchcancel
    }
  }
  return EM_TRUE;  // no scrolling, zooming or mouse events made up from the touch
}

EM_BOOL OnMouse(int type, const EmscriptenMouseEvent* e, void* data) {
  BrowserInput& in = Of(data);
  // For a move, button names no changed button, so moves skip the test. Releasing the right button
  // (2) during a left drag stops here and the drag goes on.
  if (e->button != 0 && type != EMSCRIPTEN_EVENT_MOUSEMOVE) return EM_FALSE;
  const auto x = static_cast<float>(e->targetX), y = static_cast<float>(e->targetY);
  switch (type) {
    case EMSCRIPTEN_EVENT_MOUSEDOWN:
      return in.MouseDown(x, y);
    case EMSCRIPTEN_EVENT_MOUSEMOVE:
      return in.MouseMove(x, y);
    // Leaving the canvas ends the press like a release, since a mouseup outside it would not reach
    // this listener.
    default:
      return in.MouseUp(x, y);
  }
}

EM_BOOL OnKey(int, const EmscriptenKeyboardEvent* e, void* data) {
  return Of(data).Key(e->code, e->repeat != 0);
}

}  // namespace

std::string KeyNameForCode(const std::string& code) {
  // "KeyA" gives "A" and "Digit7" gives "7"; "Numpad7" fits neither pattern nor the table and ends
  // up empty.
  if (code.size() == 4 && code.rfind("Key", 0) == 0) return code.substr(3);
  if (code.size() == 6 && code.rfind("Digit", 0) == 0) return code.substr(5);
  static const std::map<std::string, std::string> kNames = {
      {"Space", "Space"},        {"Escape", "Escape"},       {"Enter", "Return"},
      {"NumpadEnter", "Return"}, {"Backspace", "Backspace"}, {"Tab", "Tab"},
      {"ArrowLeft", "Left"},     {"ArrowRight", "Right"},    {"ArrowUp", "Up"},
      {"ArrowDown", "Down"},
  };
  auto it = kNames.find(code);
  return it == kNames.end() ? std::string() : it->second;
}

BrowserInput::BrowserInput(World& world, const char* target) : world_(world), target_(target) {
  const char* t = target_.c_str();
  emscripten_set_touchstart_callback(t, this, EM_TRUE, &OnTouch);
  emscripten_set_touchmove_callback(t, this, EM_TRUE, &OnTouch);
  emscripten_set_touchend_callback(t, this, EM_TRUE, &OnTouch);
  emscripten_set_touchcancel_callback(t, this, EM_TRUE, &OnTouch);
  emscripten_set_mousedown_callback(t, this, EM_TRUE, &OnMouse);
  emscripten_set_mousemove_callback(t, this, EM_TRUE, &OnMouse);
  emscripten_set_mouseup_callback(t, this, EM_TRUE, &OnMouse);
  emscripten_set_mouseleave_callback(t, this, EM_TRUE, &OnMouse);
  // The window hears keys even when the canvas lacks focus.
  emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, EM_TRUE, &OnKey);
}

// Null callbacks unregister the listeners, which would otherwise call into a destroyed object.
BrowserInput::~BrowserInput() {
  const char* t = target_.c_str();
  emscripten_set_touchstart_callback(t, nullptr, EM_TRUE, nullptr);
  emscripten_set_touchmove_callback(t, nullptr, EM_TRUE, nullptr);
  emscripten_set_touchend_callback(t, nullptr, EM_TRUE, nullptr);
  emscripten_set_touchcancel_callback(t, nullptr, EM_TRUE, nullptr);
  emscripten_set_mousedown_callback(t, nullptr, EM_TRUE, nullptr);
  emscripten_set_mousemove_callback(t, nullptr, EM_TRUE, nullptr);
  emscripten_set_mouseup_callback(t, nullptr, EM_TRUE, nullptr);
  emscripten_set_mouseleave_callback(t, nullptr, EM_TRUE, nullptr);
  emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_TRUE, nullptr);
}

// A finger still down afterwards is ignored until a new press, because its moves and release find
// source_ at None.
void BrowserInput::Cancel() {
  if (source_ == Source::None) return;
  route_.Cancel(world_);
  source_ = Source::None;
}

bool BrowserInput::FingerDown(long id, float x, float y) {
  const glm::vec2 p(x, y);
  if (source_ != Source::None || !box_.ContainsPoint(p)) return false;
  source_ = Source::Finger;
  finger_ = id;
  last_ = box_.PointToLogical(p);
  route_.Down(world_, last_);
  return true;
}

bool BrowserInput::FingerMove(long id, float x, float y) {
  // finger_ keeps its old id after a release, so the id counts only while source_ is Finger.
  if (source_ != Source::Finger || id != finger_) return false;
  last_ = box_.PointToLogical({x, y});
  route_.Move(world_, last_);
  return true;
}

bool BrowserInput::FingerUp(long id, float x, float y) {
  if (source_ != Source::Finger || id != finger_) return false;
  last_ = box_.PointToLogical({x, y});
  route_.Up(world_, last_);
  source_ = Source::None;
  return true;
}

bool BrowserInput::MouseDown(float x, float y) {
  const glm::vec2 p(x, y);
  if (source_ != Source::None || !box_.ContainsPoint(p)) return false;
  source_ = Source::Mouse;
  last_ = box_.PointToLogical(p);
  route_.Down(world_, last_);
  return true;
}

bool BrowserInput::MouseMove(float x, float y) {
  if (source_ != Source::Mouse) return false;
  last_ = box_.PointToLogical({x, y});
  route_.Move(world_, last_);
  return true;
}

bool BrowserInput::MouseUp(float x, float y) {
  // Also drops a mouseleave that comes with no press held.
  if (source_ != Source::Mouse) return false;
  last_ = box_.PointToLogical({x, y});
  route_.Up(world_, last_);
  source_ = Source::None;
  return true;
}

bool BrowserInput::Key(const std::string& code, bool repeat) {
  if (repeat) return false;
  const std::string name = KeyNameForCode(code);
  if (name.empty()) return false;
  world_.input().PushKey(name);
  return true;
}

}  // namespace tb::frontend
