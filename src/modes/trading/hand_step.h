// The straight moves of the trading hands and their arrival tests.
//
// A move steps at most `max_step` toward the target each frame and lands exactly on it when
// it is that close, so "arrived at distance 0" is a fair test for the fetch and the return.
// The gestures stop a hair short of exactness (0.005 units, tested in 32-bit); the closing
// move tests the same distance after widening it to double.
#pragma once

#include <glm/vec3.hpp>

namespace toybox::trading {

inline constexpr float kGestureReach = 0.005f;
inline constexpr double kClosingReach = 0.005;

// One step from `from` toward `to` of at most `max_step` (a negative step backs away).
glm::vec3 StepToward(const glm::vec3& from, const glm::vec3& to, float max_step);

// Fetch and return: only an exact landing counts.
bool ArrivedExactly(const glm::vec3& a, const glm::vec3& b);
// Add, deal and end gestures.
bool ArrivedForGesture(const glm::vec3& a, const glm::vec3& b);
// The right hand at the closing move's first waypoint.
bool ArrivedForClosing(const glm::vec3& a, const glm::vec3& b);

}  // namespace toybox::trading
