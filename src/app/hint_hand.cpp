#include "app/hint_hand.h"

#include <algorithm>
#include <cmath>
#include <glm/geometric.hpp>

#include "engine/input.h"
#include "engine/object.h"
#include "engine/registry.h"
#include "engine/transform.h"
#include "engine/ui.h"

namespace toybox {

namespace {

constexpr float kPressedScale = 0.82f;

float Smooth(float a, float b, float t) {
  const float x = std::clamp((t - a) / (b - a), 0.0f, 1.0f);
  return x * x * (3.0f - 2.0f * x);
}

}  // namespace

void HintHand::Enabled() {
  time_ = 0.0f;
  round_ = 0;
  idle_ = idleSeconds;  // a hint that waits for the child is there when the screen opens
  Show(0.0f);
}

void HintHand::Update() {
  tb::Input& input = world().input();
  if (input.held() || input.pressed_this_frame()) idle_ = 0.0f;
  idle_ += world().delta_time();
  const bool covered = std::any_of(hiddenBy.begin(), hiddenBy.end(), [](const tb::ObjectRef& r) {
    return r && r->active_in_hierarchy();
  });
  if (covered) idle_ = 0.0f;
  if (covered || (idleSeconds > 0.0f && idle_ < idleSeconds)) {
    time_ = 0.0f;  // starts its round afresh when it comes back
    Show(-1.0f);
    return;
  }
  const float round = drag ? kDragRound : kTapRound;
  time_ += world().delta_time();
  while (time_ >= round) {
    time_ -= round;
    ++round_;
  }
  Show(time_);
}

std::optional<glm::vec2> HintHand::TargetPoint(std::size_t index) const {
  if (index >= targets.size()) return std::nullopt;
  tb::GameObject* target = targets[index].get();
  if (!target || !target->active_in_hierarchy()) return std::nullopt;
  for (const auto& c : target->components()) {
    if (auto r = c->ScreenRect())
      return glm::vec2((*r)[0] + (*r)[2] * 0.5f, (*r)[1] + (*r)[3] * 0.5f);
  }
  return std::nullopt;
}

std::vector<glm::vec2> HintHand::RoundPath() const {
  std::vector<glm::vec2> path;
  if (!drag) {
    // This round's target, or the next one on screen (a slime of another colour is hidden).
    for (std::size_t k = 0; k < targets.size(); ++k) {
      if (auto p = TargetPoint((round_ + k) % targets.size())) return {*p};
    }
    return path;
  }
  if (!pairs) {
    for (std::size_t i = 0; i < targets.size(); ++i) {
      auto p = TargetPoint(i);
      if (!p) return {};
      path.push_back(*p);
    }
    return path;
  }
  const std::size_t count = targets.size() / 2;
  for (std::size_t k = 0; k < count; ++k) {
    const std::size_t pair = (round_ + k) % count;
    auto a = TargetPoint(2 * pair), b = TargetPoint(2 * pair + 1);
    constexpr float kMet = 12.0f;  // screen pixels: a piece this close is in its place
    if (a && b && glm::length(*b - *a) > kMet) return {*a, *b};
  }
  return path;
}

void HintHand::Show(float t) {
  auto* image = object().GetComponent<tb::Image>();
  auto* rect = object().GetComponent<tb::RectTransform>();
  if (!image || !rect) return;
  float alpha = 0.0f, scale = 1.0f;
  std::optional<glm::vec2> at;
  if (t >= 0.0f && !targets.empty()) {
    if (drag) {
      // Appear, press, move through every target, lift, fade, rest.
      alpha = Smooth(0.0f, 0.3f, t) * (1.0f - Smooth(1.75f, 2.15f, t));
      scale =
          1.0f - (1.0f - kPressedScale) * Smooth(0.3f, 0.5f, t) * (1.0f - Smooth(1.55f, 1.75f, t));
      const std::vector<glm::vec2> path = RoundPath();
      if (!path.empty()) {
        const float move = Smooth(0.55f, 1.55f, t) * static_cast<float>(path.size() - 1);
        const std::size_t leg = std::min(static_cast<std::size_t>(move), path.size() - 1);
        const glm::vec2 a = path[leg], b = path[std::min(leg + 1, path.size() - 1)];
        at = a + (b - a) * (move - static_cast<float>(leg));
      }
    } else {
      // Appear on this round's target, press twice, fade, rest.
      alpha = Smooth(0.0f, 0.25f, t) * (1.0f - Smooth(1.2f, 1.45f, t));
      const float press = std::max(Smooth(0.35f, 0.45f, t) * (1.0f - Smooth(0.55f, 0.65f, t)),
                                   Smooth(0.75f, 0.85f, t) * (1.0f - Smooth(0.95f, 1.05f, t)));
      scale = 1.0f - (1.0f - kPressedScale) * press;
      const std::vector<glm::vec2> path = RoundPath();
      if (!path.empty()) at = path.front();
    }
  }
  // Unscaled and unturned, a point of the hand's own space is its parent's, moved by the
  // hand's place: the finger tip (the pivot, the own space's origin) goes to the target.
  transform().SetLocalScale({1.0f, 1.0f, 1.0f});
  if (at) {
    if (auto local = rect->ScreenPointToLocal(*at)) {
      const glm::vec3 p = transform().local_position();
      transform().SetLocalPosition({p.x + local->x, p.y + local->y, p.z});
    } else {
      at.reset();
    }
  }
  transform().SetLocalScale({scale, scale, 1.0f});
  image->color.w = at ? alpha : 0.0f;
}

void HintHand::Register(tb::ComponentRegistry& r) {
  r.Add<HintHand>(kTypeName)
      .Field("targets", &HintHand::targets)
      .Field("drag", &HintHand::drag)
      .Field("pairs", &HintHand::pairs)
      .Field("idleSeconds", &HintHand::idleSeconds)
      .Field("hiddenBy", &HintHand::hiddenBy);
}

}  // namespace toybox
