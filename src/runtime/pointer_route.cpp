#include "runtime/pointer_route.h"

#include "engine/input.h"
#include "engine/world.h"

namespace toybox::runtime {

void PointerRoute::Ignored(tb::World& world, const Cover& cover) {
  world.trace().Emit("ad", {{"network", cover.network},
                            {"format", cover.format},
                            {"unit", cover.unit},
                            {"step", "touch_ignored"}});
}

bool PointerRoute::CoveredSinceDown(tb::World& world) {
  if (owner_ != Owner::Game || !overlay_) return false;
  if (overlay_->CoversShown(world) == covers_at_down_) return false;
  // The cover may already have gone again (a finger held still through a whole ad); the
  // press is still not the game's any more: the world cancelled it while covered.
  Cover cover;
  if (auto now = overlay_->CoverNow(world)) {
    cover = *now;
  } else {
    cover.network = "primary";
  }
  Ignored(world, cover);
  owner_ = Owner::Dropped;
  // Whatever the cover does to the game's input, the game's side of the press ends here.
  world.input().PushCancel();
  return true;
}

void PointerRoute::Down(tb::World& world, glm::vec2 point) {
  // A second press without a release (a lost event): an overlay's or a dropped one ends
  // unheard; the game's input closes its own.
  if (owner_ != Owner::Game) owner_ = Owner::None;
  if (overlay_) {
    covers_at_down_ = overlay_->CoversShown(world);
    if (auto cover = overlay_->CoverNow(world)) {
      if (world.clock().real_time - cover->shown_at < kSettleSeconds) {
        Ignored(world, *cover);
        owner_ = Owner::Dropped;
        return;
      }
    }
    if (overlay_->Press(world, point)) {
      owner_ = Owner::Overlay;
      return;
    }
  }
  owner_ = Owner::Game;
  world.input().PushDown(point);
}

void PointerRoute::Move(tb::World& world, glm::vec2 point) {
  if (owner_ == Owner::None) {
    world.input().PushMove(point);  // a pointer moving with nothing held: the game's
    return;
  }
  if (owner_ != Owner::Game || CoveredSinceDown(world)) return;
  world.input().PushMove(point);
}

void PointerRoute::Up(tb::World& world, glm::vec2 point) {
  const Owner owner = owner_;
  if (owner == Owner::Game && CoveredSinceDown(world)) {
    owner_ = Owner::None;
    return;
  }
  owner_ = Owner::None;
  switch (owner) {
    case Owner::Game:
    case Owner::None:
      world.input().PushUp(point);
      break;
    case Owner::Overlay:
      overlay_->Release(world, point);
      break;
    case Owner::Dropped:
      break;
  }
}

void PointerRoute::Cancel(tb::World& world) {
  if (owner_ == Owner::Game) world.input().PushCancel();
  owner_ = Owner::None;
}

}  // namespace toybox::runtime
