/*
 * Moves a puzzle piece by flags: pointer and trigger callbacks record whether it is held, over its
 * place or released, and Update turns those flags into motion each frame. A release over the
 * matching place leads to Lock, which runs once, reports the piece to LevelHandling and starts the
 * sound, vibration and animation. The camera, offset and depth together map the touch back to a
 * world position.
 */
#include "modes/popit/object_dragging.h"

#include <algorithm>
#include <array>
#include <glm/common.hpp>

#include "app/sound_handler.h"
#include "engine/registry.h"
#include "modes/popit/game_manager.h"
#include "modes/popit/level_handling.h"
#include "modes/popit/object_switch.h"
#include "modes/popit/popit_prefs.h"

namespace toybox {

namespace {
constexpr std::array<std::string_view, 7> kPlaceTags = {"One",  "Two", "Three", "Four",
                                                        "Five", "Six", "Seven"};
}

std::string_view ObjectDragging::PlaceTag(std::int32_t id) {
  // IDs count from 1 and the array from 0, so ID 1 gives "One" and ID 7 gives "Seven". IDs such as
  // 0 or 8 give an empty tag, which the trigger callbacks treat as no match.
  if (id < 1 || id > static_cast<std::int32_t>(kPlaceTags.size())) return {};
  return kPlaceTags[static_cast<std::size_t>(id - 1)];
}

tb::Camera* ObjectDragging::camera() const {
  // A camera set on the piece wins; the world's main camera is the fallback.
  if (tb::Camera* c = mainCamera.get()) return c;
  return tb::Camera::Main(world());
}

void ObjectDragging::Created() {
  defaultPosition = transform().local_position();
  objectAnim = object().GetComponent<tb::Tween>();
}

void ObjectDragging::Start() {
  if (tb::Camera* cam = camera()) zPosition = cam->WorldToScreenPoint(transform().position()).z;
}

void ObjectDragging::beginDrag() {
  dragging = true;
  if (tb::Camera* cam = camera()) {
    const glm::vec2 touch = world().input().position();
    // Keeps the piece from jumping to the finger: a piece at screen (300, 200) touched at (310,
    // 190) stores (-10, 10), which Update adds to every later touch position.
    offSet = cam->WorldToScreenPoint(transform().position()) - glm::vec3(touch, 0.0f);
  }
}

void ObjectDragging::OnPointerDown(const tb::PointerEvent&) {
  if (complete) return;
  // beginDrag is also a registered command, so a drag may already be under way; its offset is then
  // kept.
  if (!dragging) beginDrag();
  if (!detection) moveToPoint = false;
  back = false;
}

void ObjectDragging::OnPointerUp(const tb::PointerEvent&) {
  if (complete) return;
  dragging = false;
  // Both flags can be set by one release; Update tests moveToPoint first, so over its own place
  // the piece does not go home.
  if (detection) moveToPoint = true;
  back = true;
}

void ObjectDragging::Update() {
  // A 0.02 s frame covers 0.2 of the remaining way. The cap makes any frame longer than 0.1 s land
  // on the goal instead of overshooting it.
  const float f = std::min(1.0f, kGlideRate * world().delta_time());
  if (dragging) {
    if (tb::Camera* cam = camera()) {
      const glm::vec2 touch = world().input().position();
      transform().SetPosition(
          cam->ScreenToWorldPoint({touch.x + offSet.x, touch.y + offSet.y, zPosition}));
    }
  }
  if (moveToPoint) {
    if (tb::SpriteRenderer* highlight = _sprite.get()) highlight->SetEnabled(false);
    if (tb::GameObject* spot = point.get()) {
      const glm::vec3 p = transform().position();
      transform().SetPosition(glm::mix(p, spot->transform().position(), f));
    }
    // The piece counts as locked from the first frame of the glide. moveToPoint stays set, so the
    // later frames still bring it closer while new presses and releases are ignored.
    complete = true;
    if (!oneTime) Lock();
  } else if (back) {
    const glm::vec3 p = transform().local_position();
    transform().SetLocalPosition(glm::mix(p, defaultPosition, f));
  }
}

void ObjectDragging::Lock() {
  if (auto* box = object().GetComponent<tb::BoxCollider>()) world().Destroy(*box);
  StartSequence(Placed());
  if (LevelHandling* handler = LevelHandling::instance(world())) {
    // The count goes up before the call because taskOneComplete compares it with the total.
    // oneTime keeps a piece from being counted again on the following frames.
    ++handler->elementCount;
    handler->taskOneComplete();
  }
  if (popit::TutorialRunning(world().prefs())) {
    if (GameManager* game = GameManager::instance(world())) {
      popit::SetActive(game->tutorialTask1, false);
    }
  }
  oneTime = true;
}

tb::Sequence ObjectDragging::Placed() {
  co_await tb::seconds(0.0);
  if (SoundHandler* holder = SoundHandler::instance(world())) {
    SoundHandler::PlaySource(holder->PlacementSound);
  }
  world().system().Vibrate();
  co_await tb::seconds(0.15);
  if (tb::Tween* anim = objectAnim.get()) anim->PlayAll();
}

void ObjectDragging::OnTriggerEnter(tb::Collider& other) {
  const std::string_view tag = PlaceTag(ID);
  // Places of other pieces are ignored, so detection and the highlight respond to the matching tag
  // alone.
  if (tag.empty() || !other.object().CompareTag(tag)) return;
  detection = true;
  _sprite = other.object().GetComponent<tb::SpriteRenderer>();
  if (tb::SpriteRenderer* highlight = _sprite.get()) highlight->SetEnabled(true);
}

void ObjectDragging::OnTriggerExit(tb::Collider& other) {
  const std::string_view tag = PlaceTag(ID);
  if (tag.empty() || !other.object().CompareTag(tag)) return;
  detection = false;
  if (auto* highlight = other.object().GetComponent<tb::SpriteRenderer>()) {
    highlight->SetEnabled(false);
  }
}

void ObjectDragging::Register(tb::ComponentRegistry& r) {
  r.Add<ObjectDragging>(kTypeName)
      .Field("ID", &ObjectDragging::ID)
      .Field("mainCamera", &ObjectDragging::mainCamera)
      .Field("point", &ObjectDragging::point)
      .Command("beginDrag", &ObjectDragging::beginDrag)
      .Command("endDrag", &ObjectDragging::endDrag);
}

}  // namespace toybox
