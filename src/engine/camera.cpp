/*
 * Turns a camera's transform and lens settings into matrices, and converts points between the
 * world and screen pixels. WorldToScreenPoint goes forward through the view and projection
 * matrices, while ScreenToWorldPoint undoes the same mapping by hand from the field of view or the
 * orthographic size, so a change to one must be matched in the other. ScreenPointToRay builds on
 * the latter.
 */
#include "engine/camera.h"

#include <cmath>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtx/quaternion.hpp>

#include "engine/registry.h"
#include "engine/world.h"

namespace tb {

Camera* Camera::Main(World& world) {
  for (GameObject* o : world.FindAllWithTag(kMainTag)) {
    for (auto& c : o->components()) {
      if (auto* cam = dynamic_cast<Camera*>(c.get()); cam && cam->IsActiveAndEnabled()) return cam;
    }
  }
  return nullptr;
}

float Camera::aspect() const {
  const ScreenSize s = world().screen();
  return s.height > 0 ? static_cast<float>(s.width) / static_cast<float>(s.height) : 1.0f;
}

glm::mat4 Camera::ViewMatrix() const {
  // The conjugate of a unit quaternion is its inverse, so this turns world axes into camera axes.
  // The translation stands on the right of the product: a point is moved first, then turned.
  const glm::mat4 r = glm::mat4_cast(glm::conjugate(transform().rotation()));
  return glm::translate(r, -transform().position());
}

glm::mat4 Camera::ProjectionMatrix() const {
  if (orthographic) {
    const float h = orthographicSize, w = orthographicSize * aspect();
    return glm::orthoLH_NO(-w, w, -h, h, nearClip, farClip);
  }
  return glm::perspectiveLH_NO(glm::radians(fieldOfView), aspect(), nearClip, farClip);
}

glm::vec3 Camera::WorldToScreenPoint(const glm::vec3& p) const {
  const glm::vec4 view = ViewMatrix() * glm::vec4(p, 1.0f);
  const glm::vec4 clip = ProjectionMatrix() * view;
  // In perspective, w equals the depth, so a point in the camera's own plane gives 0; the tiny
  // value avoids dividing by it.
  const float w = clip.w != 0.0f ? clip.w : 1e-6f;
  const ScreenSize s = world().screen();
  const float nx = clip.x / w, ny = clip.y / w;
  return {(nx + 1.0f) * 0.5f * static_cast<float>(s.width),
          (1.0f - ny) * 0.5f * static_cast<float>(s.height), view.z};
}

glm::vec3 Camera::ScreenToWorldPoint(const glm::vec3& screen) const {
  const ScreenSize s = world().screen();
  // On an 800 by 600 screen the pixel (600, 150) gives nx = 0.5 and ny = 0.5; y is flipped because
  // pixels count downwards.
  const float nx = s.width > 0 ? screen.x / static_cast<float>(s.width) * 2.0f - 1.0f : 0.0f;
  const float ny = s.height > 0 ? 1.0f - screen.y / static_cast<float>(s.height) * 2.0f : 0.0f;
  glm::vec3 view;
  if (orthographic) {
    view = {nx * orthographicSize * aspect(), ny * orthographicSize, screen.z};
  } else {
    const float t = std::tan(glm::radians(fieldOfView) * 0.5f);
    view = {nx * screen.z * t * aspect(), ny * screen.z * t, screen.z};
  }
  return transform().position() + transform().rotation() * view;
}

Ray Camera::ScreenPointToRay(glm::vec2 screen) const {
  Ray ray;
  ray.origin = ScreenToWorldPoint({screen.x, screen.y, nearClip});
  if (orthographic) {
    ray.direction = transform().rotation() * glm::vec3(0.0f, 0.0f, 1.0f);
  } else {
    ray.direction =
        glm::normalize(ScreenToWorldPoint({screen.x, screen.y, 1.0f}) - transform().position());
  }
  return ray;
}

bool Camera::SeesLayer(int layer) const {
  // The range is tested first because shifting a 32-bit value by 32 or more is undefined. A mask
  // of 5 sees layers 0 and 2.
  return layer >= 0 && layer < 32 &&
         (static_cast<std::uint32_t>(cullingMask) & (1u << static_cast<unsigned>(layer))) != 0;
}

void Camera::Register(ComponentRegistry& r) {
  r.Add<Camera>(kTypeName)
      .Field("orthographic", &Camera::orthographic)
      .Field("fieldOfView", &Camera::fieldOfView)
      .Field("orthographicSize", &Camera::orthographicSize)
      .Field("nearClip", &Camera::nearClip)
      .Field("farClip", &Camera::farClip)
      .Field("backgroundColor", &Camera::backgroundColor)
      .Field("cullingMask", &Camera::cullingMask)
      .Field("depth", &Camera::depth);
}

}  // namespace tb
