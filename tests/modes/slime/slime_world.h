// A slime world built in code: a main camera at (0, 0, -8) looking along +z, slimes made of
// a generated sphere (642 vertices) with a sphere collider, a deformer and the squish sound,
// and the input component. Screen points of world points come from the camera.
#pragma once

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <string>
#include <vector>

#include "engine/assets.h"
#include "engine/audio.h"
#include "engine/camera.h"
#include "engine/mesh_shapes.h"
#include "engine/object.h"
#include "engine/physics.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "modes/slime/mesh_deformer.h"
#include "modes/slime/mesh_deformer_input.h"
#include "modes/slime/slime_play_sound.h"
#include "support/test_world.h"

namespace toybox::testing {

inline constexpr const char* kBlob = "testBlob";

class SlimeWorld {
 public:
  SlimeWorld() {
    tb::Assets::Of(t.world).AddMesh(kBlob, tb::MakeIcosphere(1.0f, 3));
    tb::GameObject& cam = t.world.CreateObject("Main Camera");
    cam.SetTag(tb::Camera::kMainTag);
    cam.transform().SetLocalPosition({0.0f, 0.0f, -8.0f});
    camera = cam.AddComponent<tb::Camera>();
    input = t.world.CreateObject("Input").AddComponent<MeshDeformerInput>();
  }

  // A slime of radius 1 at `position`.
  MeshDeformer* AddSlime(const std::string& name, glm::vec3 position) {
    tb::GameObject& o = t.world.CreateObject(name);
    o.transform().SetLocalPosition(position);
    o.AddComponent<tb::MeshFilter>()->SetSharedMesh(tb::AssetRef<tb::Mesh>::Named(t.world, kBlob));
    o.AddComponent<tb::SphereCollider>()->radius = 1.0f;
    auto* deformer = o.AddComponent<MeshDeformer>();
    auto* source = o.AddComponent<tb::AudioSource>();
    source->clip = "squish";
    source->loop = true;
    o.AddComponent<slimePlaySound>()->slimeSound = source;
    return deformer;
  }

  glm::vec2 ScreenOf(glm::vec3 world) const {
    const glm::vec3 s = camera->WorldToScreenPoint(world);
    return {s.x, s.y};
  }

  // Largest distance of any vertex from its rest position.
  static float Dent(const MeshDeformer& d) {
    float most = 0.0f;
    for (std::size_t i = 0; i < d.vertex_count(); ++i)
      most = std::max(most, glm::length(d.displaced_vertex(i) - d.original_vertex(i)));
    return most;
  }

  struct Snapshot {
    std::vector<glm::vec3> positions, velocities;
    bool operator==(const Snapshot&) const = default;
  };
  static Snapshot Take(const MeshDeformer& d) {
    Snapshot s;
    for (std::size_t i = 0; i < d.vertex_count(); ++i) {
      s.positions.push_back(d.displaced_vertex(i));
      s.velocities.push_back(d.vertex_velocity(i));
    }
    return s;
  }

  tb::testing::TestWorld t;
  tb::Camera* camera = nullptr;
  MeshDeformerInput* input = nullptr;
};

}  // namespace toybox::testing
