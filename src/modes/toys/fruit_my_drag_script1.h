// A draggable tool on the screen-space user interface: it follows the finger, stays inside
// its rectangle [X1, X2] x [Y1, Y2] when clamped, can jump so that its pivot is under the
// finger, shows an indicator while held, goes back when let go, and starts and stops its
// own effects by its object name (tool_effects.h).
//
// The tool needs a RectTransform and a CanvasGroup of its own, must sit under the scene's
// canvas (the object named "Canvas") and take pointer presses, releases and drags. While a
// drag runs its canvas group stops blocking raycasts, so what lies under the tool keeps
// hearing the pointer.
//
// StartPosition and LocalPosition are taken when the component is created and again at every
// press: a return goes to where the current press began. A smooth return keeps running if
// the tool is pressed again; nothing stops it.
#pragma once

#include <cstdint>
#include <glm/vec3.hpp>

#include "engine/component.h"
#include "engine/ui.h"
#include "engine/world.h"

namespace tb {
class ComponentRegistry;
}

namespace toybox {

class Fruit_MyDragScript1 : public tb::Component {
 public:
  static constexpr const char* kTypeName = "Fruit_MyDragScript1";
  static void Register(tb::ComponentRegistry& r);

  enum class Indicator : std::int32_t { No = 0, Yes = 1 };
  enum class GrabPoint : std::int32_t { AnyWhere = 0, Pivot = 1 };
  enum class Clamping : std::int32_t { Clamp = 0, NonClamp = 1 };
  enum class OnUpPosition : std::int32_t { CurrentPosition = 0, StartPosition = 1 };
  enum class PositionType : std::int32_t { Position = 0, LocalPosition = 1 };
  enum class Movement : std::int32_t { Smooth = 0, Fast = 1 };

  static constexpr float kReturnSeconds = 1.0f;  // length of a smooth return

  Indicator Indicate = Indicator::No;
  tb::ObjectRef IndicatorImg;   // shown while the tool is held (may be empty)
  tb::ObjectRef IndicatorImg2;  // kept for content; no behaviour reads it
  GrabPoint GrabArea = GrabPoint::AnyWhere;
  Movement MovetoStart = Movement::Smooth;
  Clamping ClampType = Clamping::Clamp;
  OnUpPosition Position = OnUpPosition::CurrentPosition;
  PositionType Type = PositionType::Position;
  float X1 = 0.0f, X2 = 0.0f;  // x bounds while clamping (world or parent-local units)
  float Y1 = 0.0f, Y2 = 0.0f;  // y bounds while clamping
  float Z = 0.0f;              // z given to the tool on every clamped drag step
  tb::Ref<tb::Canvas> canvas;  // the scene's "Canvas": scale factor and world camera
  tb::Ref<tb::RectTransform> RT;
  tb::Ref<tb::CanvasGroup> canvasgroup;
  glm::vec3 StartPosition{0.0f};  // world position at creation / the latest press
  glm::vec3 LocalPosition{0.0f};  // parent-local position at the same moments

  unsigned PointerEvents() const override {
    return tb::kPointerDown | tb::kPointerUp | tb::kPointerDrag;
  }
  void OnPointerDown(const tb::PointerEvent& e) override;
  void OnPointerUp(const tb::PointerEvent& e) override;
  void OnBeginDrag(const tb::PointerEvent& e) override;
  void OnDrag(const tb::PointerEvent& e) override;
  void OnEndDrag(const tb::PointerEvent& e) override;

 protected:
  void Created() override;
  void Start() override;

 private:
  void ShowIndicator(bool on);
  void GrabAtPivot(glm::vec2 screen);
  void ReturnToStart();
};

}  // namespace toybox
