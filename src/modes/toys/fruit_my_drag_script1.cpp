/*
 * Moves a user interface tool by adding pointer deltas to its position, with an optional jump to
 * the finger at the press and an optional return at the release. Each drag step shifts the tool
 * first and clamps it afterwards; a release stops the effects before any return begins. The tool's
 * own components are gathered in Created and the canvas in Start, and the handlers check these
 * references before using them.
 */
#include "modes/toys/fruit_my_drag_script1.h"

#include <glm/vec2.hpp>

#include "engine/registry.h"
#include "engine/transform.h"
#include "engine/tween.h"
#include "modes/toys/tool_effects.h"

namespace toybox {

namespace {

// Both bounds are inclusive and lo must not exceed hi; with -100 and 100, a value of 130 becomes
// 100.
float ClampInto(float v, float lo, float hi) {
  if (v < lo) return lo;
  if (v > hi) return hi;
  return v;
}

}  // namespace

void Fruit_MyDragScript1::Created() {
  StartPosition = transform().position();
  LocalPosition = transform().local_position();
  RT = object().GetComponent<tb::RectTransform>();
  canvasgroup = object().GetComponent<tb::CanvasGroup>();
}

void Fruit_MyDragScript1::Start() {
  if (tb::GameObject* c = world().Find("Canvas")) canvas = c->GetComponent<tb::Canvas>();
}

void Fruit_MyDragScript1::ShowIndicator(bool on) {
  if (Indicate != Indicator::Yes) return;
  if (tb::GameObject* img = IndicatorImg.get()) img->SetActive(on);
}

void Fruit_MyDragScript1::OnPointerDown(const tb::PointerEvent& e) {
  // Recorded before GrabAtPivot runs, so a return goes to where the tool lay and not to where it
  // jumped.
  StartPosition = transform().position();
  LocalPosition = transform().local_position();
  ShowIndicator(true);
  toys::PressEffects(object(), true);
  if (GrabArea == GrabPoint::Pivot) GrabAtPivot(e.position);
  toys::PressEffects(object(), false);
}

void Fruit_MyDragScript1::GrabAtPivot(glm::vec2 screen) {
  tb::Canvas* c = canvas.get();
  if (!c) return;
  // The point of the canvas's own rectangle under the finger, back into the world.
  const tb::Transform& ct = c->transform();
  // Both branches give a point in the canvas's own space, which TransformPoint then turns into a
  // world position; the tool keeps its own z.
  glm::vec2 local;
  if (auto* rect = c->object().GetComponent<tb::RectTransform>()) {
    auto p = rect->ScreenPointToLocal(screen, c->world_camera());
    if (!p) return;
    local = *p;
  } else {
    local =
        glm::vec2(ct.InverseTransformPoint(glm::vec3(tb::ScreenToCanvasWorld(world(), screen), 0)));
  }
  const glm::vec3 w = ct.TransformPoint({local.x, local.y, 0.0f});
  transform().SetPosition({w.x, w.y, transform().position().z});
}

void Fruit_MyDragScript1::OnBeginDrag(const tb::PointerEvent&) {
  if (tb::CanvasGroup* g = canvasgroup.get()) g->blocksRaycasts = false;
}

void Fruit_MyDragScript1::OnEndDrag(const tb::PointerEvent&) {
  // Without this the tool would go on letting the pointer through after its first drag and could
  // not be picked up again.
  if (tb::CanvasGroup* g = canvasgroup.get()) g->blocksRaycasts = true;
}

void Fruit_MyDragScript1::OnDrag(const tb::PointerEvent& e) {
  ShowIndicator(false);
  if (tb::RectTransform* rt = RT.get()) {
    // Screen pixels run downwards, canvas units upwards.
    const float k = canvas && canvas->scaleFactor > 0.0f ? canvas->scaleFactor : 1.0f;
    // With a scale factor of 2, a delta of (30, 10) pixels moves the tool by (15, -5) units.
    const glm::vec2 move{e.delta.x / k, -e.delta.y / k};
    rt->SetAnchoredPosition(rt->anchored_position() + move);
  }
  // Clamping rewrites the position itself, so the next delta is added to the clamped place: the
  // tool turns back as soon as the finger does, even when the finger is far outside the bounds.
  if (ClampType == Clamping::NonClamp) return;
  if (Type == PositionType::LocalPosition) {
    const glm::vec3 p = transform().local_position();
    transform().SetLocalPosition({ClampInto(p.x, X1, X2), ClampInto(p.y, Y1, Y2), Z});
  } else {
    const glm::vec3 p = transform().position();
    transform().SetPosition({ClampInto(p.x, X1, X2), ClampInto(p.y, Y1, Y2), Z});
  }
}

void Fruit_MyDragScript1::OnPointerUp(const tb::PointerEvent&) {
  ShowIndicator(false);
  toys::ReleaseEffects(object());
  if (Position == OnUpPosition::StartPosition) ReturnToStart();
  // This object is put at its parent's origin on release even when Position is CurrentPosition.
  if (object().name() == "Mixer") transform().SetLocalPosition({0.0f, 0.0f, 0.0f});
}

void Fruit_MyDragScript1::ReturnToStart() {
  // The local target moves along with a parent that has shifted since the press; the world target
  // does not.
  const bool local = Type == PositionType::LocalPosition;
  const glm::vec3 target = local ? LocalPosition : StartPosition;
  if (MovetoStart == Movement::Fast) {
    if (local) {
      transform().SetLocalPosition(target);
    } else {
      transform().SetPosition(target);
    }
    return;
  }
  tb::MoveTo(transform(), target, kReturnSeconds, local);
}

void Fruit_MyDragScript1::Register(tb::ComponentRegistry& r) {
  using T = Fruit_MyDragScript1;
  r.Add<T>(kTypeName)
      .Field("Indicate", &T::Indicate)
      .Field("IndicatorImg", &T::IndicatorImg)
      .Field("IndicatorImg2", &T::IndicatorImg2)
      .Field("GrabArea", &T::GrabArea)
      .Field("MovetoStart", &T::MovetoStart)
      .Field("ClampType", &T::ClampType)
      .Field("Position", &T::Position)
      .Field("Type", &T::Type)
      .Field("X1", &T::X1)
      .Field("X2", &T::X2)
      .Field("Y1", &T::Y1)
      .Field("Y2", &T::Y2)
      .Field("Z", &T::Z);
}

}  // namespace toybox
