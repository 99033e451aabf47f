// How lit meshes are shaded, shared by the painter (per vertex on the CPU) and the GPU
// renderer's vertex shader, so both show the same colours.
#pragma once

#include <glm/vec3.hpp>

namespace tb::frontend::lighting {

// Light comes from above, a little to the left and from the viewer's side, fixed to the
// camera so that every toy is lit the same way whichever way the camera looks.
constexpr glm::vec3 kLightInView{-0.35f, 0.75f, -0.55f};
constexpr float kAmbient = 0.52f;
constexpr float kDiffuse = 0.58f;
constexpr float kSpecular = 0.35f;
constexpr float kShininess = 28.0f;

}  // namespace tb::frontend::lighting
