// The software renderer's draw target: quads and triangles rasterised on the CPU into a
// Framebuffer (quad_raster.h, triangle_raster.h). Headless screenshots, the tests and the
// window's fallback draw through it; it is the reference the GPU renderer is compared with.
//
// A keyed triangle list that draws exactly what it drew under that key the frame before (the
// same vertices as the camera sees them, colours, texture and style: a toy at rest) replays
// the spans it drew then instead of drawing them again (SetRetain, on by default). The pixels
// are the same either way.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "frontend/render/draw_target.h"
#include "frontend/render/framebuffer.h"
#include "frontend/render/triangle_raster.h"

namespace tb::frontend {

class SoftwareTarget : public DrawTarget {
 public:
  SoftwareTarget() = default;
  explicit SoftwareTarget(Framebuffer& frame) : frame_(&frame) {}

  // Where the next frames go (the kept spans of another size are not replayed).
  void Bind(Framebuffer& frame) { frame_ = &frame; }
  Framebuffer* frame() const { return frame_; }

  int width() const override { return frame_->width(); }
  int height() const override { return frame_->height(); }
  void Clear(std::uint32_t argb) override;
  void ClearDepth() override { frame_->ClearDepth(); }
  void Quad(const ScreenQuad& quad, const QuadStyle& style) override;
  void Triangles(std::span<const ClipVertex> vertices, std::span<const std::uint32_t> indices,
                 const TriangleStyle& style, bool flip, DrawKey key) override;
  void EndFrame() override;

  void SetRetain(bool on);
  // Keyed lists replayed from what they drew before, since the last Clear.
  std::size_t replayed() const { return replayed_; }

 private:
  // A keyed list's last draw: its input and, once that has been the same two frames running,
  // the spans it drew.
  struct Retained {
    std::vector<ClipVertex> vertices;
    std::vector<std::uint32_t> indices;
    TriangleStyle style;
    std::uint64_t texture_serial = 0;
    bool flip = false;
    int width = 0, height = 0;
    SpanRecord record;
    bool recorded = false;
    std::uint64_t frame = 0;  // the last frame that drew it
  };

  Framebuffer* frame_ = nullptr;
  std::map<DrawKey, Retained> retained_;
  bool retain_ = true;
  std::uint64_t frames_ = 0;
  std::size_t replayed_ = 0;
};

}  // namespace tb::frontend
