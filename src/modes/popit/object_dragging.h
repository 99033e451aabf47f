// A puzzle piece of a pop-it board. The player drags it; released over its own place (the
// trigger tagged for its ID) it glides in and locks, released anywhere else it glides home.
#pragma once

#include <cstdint>
#include <glm/vec3.hpp>
#include <string_view>

#include "engine/camera.h"
#include "engine/component.h"
#include "engine/physics.h"
#include "engine/render.h"
#include "engine/sequence.h"
#include "engine/tween.h"
#include "engine/world.h"

namespace tb {
class ComponentRegistry;
}

namespace toybox {

class ObjectDragging : public tb::Component {
 public:
  static constexpr const char* kTypeName = "ObjectDragging";
  static void Register(tb::ComponentRegistry& r);

  // Share of the way to the goal covered per second of frame time (capped at all of it).
  static constexpr float kGlideRate = 10.0f;

  // The tag of the place for a piece ID ("One" to "Seven"); empty for any other ID.
  static std::string_view PlaceTag(std::int32_t id);

  std::int32_t ID = 0;                  // 1 to 7: which place the piece belongs to
  tb::Ref<tb::Camera> mainCamera;       // maps touches to world positions
  tb::ObjectRef point;                  // the spot the piece glides to when it locks
  bool detection = false;               // over its own place
  bool moveToPoint = false;             // gliding into its place
  tb::Ref<tb::SpriteRenderer> _sprite;  // the highlight of its place
  glm::vec3 defaultPosition{0.0f};      // local position at creation: home
  tb::Ref<tb::Tween> objectAnim;        // played once the piece has locked
  bool complete = false;                // locked: input is ignored from then on
  bool oneTime = false;                 // the lock-in steps have run
  bool back = false;                    // gliding home
  float zPosition = 0.0f;               // screen depth, taken before the first frame
  glm::vec3 offSet{0.0f};               // screen offset from the touch to the piece
  bool dragging = false;                // following the touch

  void beginDrag();
  void endDrag() { dragging = false; }

  unsigned PointerEvents() const override { return tb::kPointerDown | tb::kPointerUp; }
  void OnPointerDown(const tb::PointerEvent&) override;
  void OnPointerUp(const tb::PointerEvent&) override;
  void OnTriggerEnter(tb::Collider& other) override;
  void OnTriggerExit(tb::Collider& other) override;

 protected:
  void Created() override;
  void Start() override;
  void Update() override;

 private:
  tb::Camera* camera() const;
  void Lock();
  tb::Sequence Placed();
};

}  // namespace toybox
