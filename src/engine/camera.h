// Cameras: how the world is seen, and the conversions between screen pixels and the world.
//
// Conventions: the camera looks along its own +z, with +y up and +x right (the transform's
// left-handed convention). Screen points are pixels of world.screen() with the origin at the
// top-left. View space keeps the camera's axes (x right, y up, z = depth in front of the
// camera); the projection maps it to clip space whose normalised x and y run from -1 to 1
// (y up) and z from -1 (near clip) to 1 (far clip). The camera's scale is ignored.
// The main camera is the first camera, active and enabled, on an object tagged "MainCamera".
#pragma once

#include <cstdint>
#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "engine/component.h"

namespace tb {

class ComponentRegistry;

// A half-line in world space; `direction` is unit length.
struct Ray {
  glm::vec3 origin{0.0f};
  glm::vec3 direction{0.0f, 0.0f, 1.0f};
  glm::vec3 GetPoint(float distance) const { return origin + direction * distance; }
};

class Camera : public Component {
 public:
  static constexpr const char* kTypeName = "Camera";
  static constexpr const char* kMainTag = "MainCamera";
  static void Register(ComponentRegistry& r);

  bool orthographic = false;
  float fieldOfView = 60.0f;      // vertical, degrees (perspective)
  float orthographicSize = 5.0f;  // half the view's height, world units (orthographic)
  float nearClip = 0.3f;          // world units in front of the camera
  float farClip = 1000.0f;
  glm::vec4 backgroundColor{0.19f, 0.30f, 0.47f, 1.0f};  // what the view is cleared to
  std::int32_t cullingMask = -1;  // layers drawn and hit by pointer ray casts (bit N = layer N)
  std::int32_t depth = 0;         // cameras draw in increasing depth

  // The main camera of the world, or null.
  static Camera* Main(World& world);

  // Width over height of the screen.
  float aspect() const;
  // World -> view space (rotation and position only).
  glm::mat4 ViewMatrix() const;
  // View -> clip space, for the screen's aspect.
  glm::mat4 ProjectionMatrix() const;

  // The ray from the camera through a screen point (starting on the near plane).
  Ray ScreenPointToRay(glm::vec2 screen) const;
  // World point -> (x, y) screen pixels (origin top-left), z = depth along the view.
  glm::vec3 WorldToScreenPoint(const glm::vec3& world) const;
  // (x, y) screen pixels and z = depth along the view -> world point.
  glm::vec3 ScreenToWorldPoint(const glm::vec3& screen) const;
  // Whether a layer is in the culling mask.
  bool SeesLayer(int layer) const;
};

}  // namespace tb
