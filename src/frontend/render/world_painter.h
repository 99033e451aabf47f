// Draws what the cameras see: meshes (lit from their normals or unlit), sprite renderers and
// particles, with a depth buffer. Opaque meshes draw first; everything see-through (sprites,
// particles, translucent meshes, whose triangles are sorted too) follows back to front, by
// sorting order first as sprites expect.
#pragma once

#include <cstdint>
#include <glm/mat4x4.hpp>
#include <span>
#include <utility>
#include <vector>

#include "frontend/render/draw_target.h"
#include "frontend/render/paint_context.h"

namespace tb {
class Camera;
class Component;
class MeshRenderer;
class SpriteRenderer;
class ParticleSystem;
}  // namespace tb

namespace tb::frontend {

class WorldPainter {
 public:
  // Clears the frame (to the first camera's background, or the palette's cream without a
  // camera) and draws every camera in increasing depth.
  void Paint(PaintContext& ctx);
  // Triangles drawn in the last Paint (for benchmarks and tests).
  std::size_t triangles() const { return triangles_; }
  // One sprite renderer as `camera` sees it, whatever either's state in the world: for making
  // its picture ahead of its scene's load (SceneRenderer::PrepareAhead). Nothing under a
  // canvas, or on a layer the camera does not see.
  void PaintSpriteAhead(PaintContext& ctx, const Camera& camera, const SpriteRenderer& r);

 private:
  struct View {
    const Camera* camera = nullptr;
    glm::mat4 view{1.0f};
    glm::mat4 view_proj{1.0f};
    glm::mat4 proj{1.0f};
    glm::vec3 eye{0.0f};
    glm::vec3 light{0.0f};  // unit vector towards the light, world space
  };
  static View ViewOf(const Camera& camera);
  void PaintCamera(PaintContext& ctx, const Camera& camera);
  void PaintMesh(PaintContext& ctx, const View& v, const MeshRenderer& r, bool see_through);
  void PaintSprite(PaintContext& ctx, const View& v, const SpriteRenderer& r);
  void PaintParticles(PaintContext& ctx, const View& v, const ParticleSystem& p);

  struct Item {
    int order;
    float depth;  // along the view; larger is farther
    int kind;     // 0 mesh, 1 sprite, 2 particles
    const Component* c;
  };

  std::vector<Item> see_through_;
  std::vector<ClipVertex> scratch_;
  std::vector<std::pair<float, std::uint32_t>> order_;
  std::vector<std::uint32_t> sorted_;  // a see-through mesh's indices, far triangles first
  std::size_t triangles_ = 0;
  Bitmap dot_;  // the default particle: a soft round dot
};

}  // namespace tb::frontend
