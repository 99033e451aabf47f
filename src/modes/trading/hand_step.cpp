/*
 * Computes the trading hands' straight steps and decides when a hand has arrived.
 */
#include "modes/trading/hand_step.h"

#include <cmath>
#include <glm/geometric.hpp>

namespace toybox::trading {

glm::vec3 StepToward(const glm::vec3& from, const glm::vec3& to, float max_step) {
  const glm::vec3 d = to - from;
  const float dist_sq = glm::dot(d, d);
  // Returning `to` itself lets the exact test succeed: with steps of 3, 0 to 10 goes 3, 6, 9, 10.
  // The zero test prevents a division by zero.
  if (dist_sq == 0.0f || (max_step >= 0.0f && dist_sq <= max_step * max_step)) return to;
  return from + d / std::sqrt(dist_sq) * max_step;
}

bool ArrivedExactly(const glm::vec3& a, const glm::vec3& b) {
  return glm::distance(a, b) == 0.0f;
}

bool ArrivedForGesture(const glm::vec3& a, const glm::vec3& b) {
  return glm::distance(a, b) <= kGestureReach;
}

bool ArrivedForClosing(const glm::vec3& a, const glm::vec3& b) {
  return static_cast<double>(glm::distance(a, b)) <= kClosingReach;
}

}  // namespace toybox::trading
