// Touch-like pointer input and key presses.
//
// The platform (front end or script) pushes raw events; once per frame Process turns them
// into state and dispatches pointer events. A mouse is a finger only while its button is
// held: moves without a press do nothing. Rules:
//   - press goes to the topmost target under the pointer: raycasters are asked in the order
//     they were added (user interface first, then 2D and 3D colliders);
//   - the event goes to the nearest object, from the hit upward, that takes it;
//   - release goes to the object that got the press, wherever the pointer is; a click is a
//     release over the same click target as the press;
//   - enter fires when a pressed pointer lands on or slides onto a target;
//   - begin drag / drag (movement since the last event) / end drag go to the pressed target.
#pragma once

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/handle.h"
#include "engine/pointer.h"

namespace tb {

class World;
class GameObject;

struct PointerHit {
  ObjectId object;
  glm::vec3 world_point{0.0f};
};

class PointerRaycaster {
 public:
  virtual ~PointerRaycaster() = default;
  // The topmost target under `screen` (pixels, origin top-left), if any.
  virtual std::optional<PointerHit> Raycast(World& world, glm::vec2 screen) = 0;
};

class Input {
 public:
  // Platform side: raw events, applied in order at the next Process.
  void PushDown(glm::vec2 screen);
  void PushMove(glm::vec2 screen);
  void PushUp(glm::vec2 screen);
  // The held press is cancelled, as a phone cancels touches when something covers the app:
  // up and drag end where the pointer is, never a click.
  void PushCancel();
  void PushKey(std::string key);

  // Queries for this frame.
  bool held() const { return held_; }
  bool pressed_this_frame() const { return pressed_; }
  bool released_this_frame() const { return released_; }
  glm::vec2 position() const { return position_; }
  bool KeyPressed(std::string_view key) const;

  // Raycasters are not owned; asked in the order added.
  void AddRaycaster(PointerRaycaster* raycaster) { raycasters_.push_back(raycaster); }
  void RemoveRaycaster(PointerRaycaster* raycaster);

  // What is under a screen point now (for scripts, tests and tools).
  std::optional<PointerHit> RaycastAll(World& world, glm::vec2 screen) const;

  void Process(World& world);
  // A paused frame: drops what the platform pushed (it went to whatever covers the game)
  // and cancels a held press as a phone cancels touches: up and drag end, no click.
  void Suspend(World& world);

 private:
  enum class Kind { Down, Move, Up, Cancel };
  struct Raw {
    Kind kind;
    glm::vec2 position;
  };
  void OnDown(World& world, glm::vec2 p);
  void OnMove(World& world, glm::vec2 p);
  void OnUp(World& world, glm::vec2 p);
  void Cancel(World& world);
  void UpdateHover(World& world, const std::optional<PointerHit>& hit, PointerEvent& e);

  std::vector<Raw> queue_;
  std::vector<std::string> key_queue_;
  std::vector<std::string> keys_;
  std::vector<PointerRaycaster*> raycasters_;
  bool held_ = false;
  bool pressed_ = false;
  bool released_ = false;
  bool dragging_ = false;
  glm::vec2 position_{0.0f};
  glm::vec2 press_position_{0.0f};
  ObjectId down_target_;
  ObjectId click_target_;
  ObjectId drag_target_;
  ObjectId hover_target_;
};

// The nearest object from `start` upward whose components take any event in `mask`.
GameObject* FindPointerTarget(GameObject* start, unsigned mask);

}  // namespace tb
