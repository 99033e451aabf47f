/*
 * Turns queued raw pointer and key events into per-frame state and calls on components. The Push
 * methods only fill queues; Process later plays the pointer events in order through OnDown,
 * OnMove, OnUp and Cancel. A press stores the ids of its down, click and drag targets, and later
 * moves and the release work from those ids, not from what is then under the pointer. Targets are
 * kept as ids and looked up again at each send, since handlers may change the world in between.
 */
#include "engine/input.h"

#include <algorithm>

#include "engine/world.h"

namespace tb {

namespace {

bool Takes(const GameObject& o, unsigned mask) {
  for (auto& c : o.components()) {
    if (c->enabled() && (c->PointerEvents() & mask)) return true;
  }
  return false;
}

// Sends to every enabled component of `target` that takes `mask`.
template <class F>
void Send(World& world, ObjectId target, unsigned mask, F&& f) {
  GameObject* o = world.Get(target);
  if (!o || !o->active_in_hierarchy()) return;
  // Copy: a handler may add components.
  std::vector<ComponentId> ids;
  for (auto& c : o->components()) ids.push_back(c->id());
  // Each id is looked up again just before its call, because an earlier handler in this loop may
  // have destroyed or disabled that component.
  for (ComponentId id : ids) {
    Component* c = world.GetComponent(id);
    if (c && c->IsActiveAndEnabled() && (c->PointerEvents() & mask)) f(*c);
  }
}

}  // namespace

// A null `start` skips the loop and gives null, so callers can pass the result of a missed raycast
// straight in.
GameObject* FindPointerTarget(GameObject* start, unsigned mask) {
  for (GameObject* o = start; o; o = o->parent()) {
    if (Takes(*o, mask)) return o;
  }
  return nullptr;
}

void Input::PushDown(glm::vec2 screen) {
  queue_.push_back({Kind::Down, screen});
}
void Input::PushMove(glm::vec2 screen) {
  queue_.push_back({Kind::Move, screen});
}
void Input::PushUp(glm::vec2 screen) {
  queue_.push_back({Kind::Up, screen});
}
void Input::PushCancel() {
  // The position is only a filler: Process ignores it for a cancel, which ends at the pointer
  // position reached by then.
  queue_.push_back({Kind::Cancel, position_});
}
void Input::PushKey(std::string key) {
  key_queue_.push_back(std::move(key));
}

bool Input::KeyPressed(std::string_view key) const {
  return std::find(keys_.begin(), keys_.end(), key) != keys_.end();
}

void Input::RemoveRaycaster(PointerRaycaster* raycaster) {
  std::erase(raycasters_, raycaster);
}

std::optional<PointerHit> Input::RaycastAll(World& world, glm::vec2 screen) const {
  for (PointerRaycaster* r : raycasters_) {
    // The first raycaster with a hit wins, and later ones are not asked even if their hit would be
    // closer.
    if (auto hit = r->Raycast(world, screen)) return hit;
  }
  return std::nullopt;
}

void Input::Process(World& world) {
  pressed_ = false;
  released_ = false;
  keys_ = std::move(key_queue_);
  key_queue_.clear();
  // Taken out of the member first, so an event pushed by a handler waits for the next Process and
  // cannot disturb this loop. A down and an up in the same batch leave both pressed_ and released_
  // true with held_ false.
  auto events = std::move(queue_);
  queue_.clear();
  for (const Raw& r : events) {
    switch (r.kind) {
      case Kind::Down:
        OnDown(world, r.position);
        break;
      case Kind::Move:
        OnMove(world, r.position);
        break;
      case Kind::Up:
        OnUp(world, r.position);
        break;
      case Kind::Cancel:
        Cancel(world);
        break;
    }
  }
}

void Input::Cancel(World& world) {
  if (!held_) return;
  click_target_ = {};  // a cancelled press clicks nothing
  OnUp(world, position_);
  released_ = false;
}

void Input::Suspend(World& world) {
  pressed_ = false;
  released_ = false;
  keys_.clear();
  key_queue_.clear();
  queue_.clear();
  Cancel(world);
}

void Input::UpdateHover(World& world, const std::optional<PointerHit>& hit, PointerEvent& e) {
  GameObject* under = hit ? world.Get(hit->object) : nullptr;
  GameObject* target = FindPointerTarget(under, kPointerEnter | kPointerExit);
  const ObjectId id = target ? target->id() : ObjectId{};
  if (id == hover_target_) return;
  const ObjectId old = hover_target_;
  // Stored before any handler runs, so the state is already current when the exit and enter calls
  // go out.
  hover_target_ = id;
  if (!old.IsNull()) Send(world, old, kPointerExit, [&](Component& c) { c.OnPointerExit(e); });
  if (hit) e.world_point = hit->world_point;
  if (!id.IsNull()) Send(world, id, kPointerEnter, [&](Component& c) { c.OnPointerEnter(e); });
}

void Input::OnDown(World& world, glm::vec2 p) {
  if (held_) OnUp(world, position_);  // a second press without a release: close the first
  held_ = true;
  pressed_ = true;
  dragging_ = false;
  position_ = p;
  press_position_ = p;
  auto hit = RaycastAll(world, p);
  GameObject* under = hit ? world.Get(hit->object) : nullptr;
  // The three searches are separate, so one press may have three targets: a child can take the
  // down while its parent takes the drag. An object that takes only the up is also remembered
  // here, and Send then skips it for the down.
  GameObject* down = FindPointerTarget(under, kPointerDown | kPointerUp);
  GameObject* click = FindPointerTarget(under, kPointerClick);
  GameObject* drag = FindPointerTarget(under, kPointerDrag);
  down_target_ = down ? down->id() : ObjectId{};
  click_target_ = click ? click->id() : ObjectId{};
  drag_target_ = drag ? drag->id() : ObjectId{};
  PointerEvent e;
  e.position = p;
  e.press_position = p;
  e.press_target = !down_target_.IsNull() ? down_target_ : click_target_;
  if (hit) e.world_point = hit->world_point;
  UpdateHover(world, hit, e);
  if (!down_target_.IsNull()) {
    Send(world, down_target_, kPointerDown, [&](Component& c) { c.OnPointerDown(e); });
  }
}

void Input::OnMove(World& world, glm::vec2 p) {
  // Measured from the last event, not from the press: going from (10, 10) to (14, 7) gives (4,
  // -3).
  const glm::vec2 delta = p - position_;
  position_ = p;
  if (!held_) return;
  PointerEvent e;
  e.position = p;
  e.delta = delta;
  e.press_position = press_position_;
  e.press_target = !down_target_.IsNull() ? down_target_ : click_target_;
  auto hit = RaycastAll(world, p);
  UpdateHover(world, hit, e);
  if (drag_target_.IsNull() || delta == glm::vec2(0.0f)) return;
  if (!dragging_) {
    dragging_ = true;
    Send(world, drag_target_, kPointerDrag, [&](Component& c) { c.OnBeginDrag(e); });
  }
  Send(world, drag_target_, kPointerDrag, [&](Component& c) { c.OnDrag(e); });
}

void Input::OnUp(World& world, glm::vec2 p) {
  if (!held_) return;
  // A release at a new point first counts as a move, while held_ is still true, so drag and hover
  // see the last stretch.
  if (p != position_) OnMove(world, p);
  held_ = false;
  released_ = true;
  position_ = p;
  PointerEvent e;
  e.position = p;
  e.press_position = press_position_;
  e.press_target = !down_target_.IsNull() ? down_target_ : click_target_;
  if (!down_target_.IsNull()) {
    Send(world, down_target_, kPointerUp, [&](Component& c) { c.OnPointerUp(e); });
  }
  if (!click_target_.IsNull()) {
    // Cast afresh after the up handlers have run, so what they moved or removed counts in deciding
    // the click.
    auto hit = RaycastAll(world, p);
    GameObject* under = hit ? world.Get(hit->object) : nullptr;
    GameObject* click = FindPointerTarget(under, kPointerClick);
    if (click && click->id() == click_target_) {
      Send(world, click_target_, kPointerClick, [&](Component& c) { c.OnPointerClick(e); });
    }
  }
  if (dragging_) {
    Send(world, drag_target_, kPointerDrag, [&](Component& c) { c.OnEndDrag(e); });
  }
  if (!hover_target_.IsNull()) {
    const ObjectId old = hover_target_;
    hover_target_ = {};
    Send(world, old, kPointerExit, [&](Component& c) { c.OnPointerExit(e); });
  }
  dragging_ = false;
  down_target_ = click_target_ = drag_target_ = {};
}

}  // namespace tb
