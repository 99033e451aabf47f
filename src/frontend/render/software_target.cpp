/*
 * Quads go straight to the rasteriser, while keyed triangle lists pass through a store of their
 * last input and, later, their recorded spans. Clear advances the frame number, Triangles stamps
 * the entries it touches with it, and EndFrame drops those with an older stamp. A frame therefore
 * runs in that order: clear, draw, end.
 */
#include "frontend/render/software_target.h"

#include <algorithm>
#include <cstring>

#include "frontend/render/quad_raster.h"

namespace tb::frontend {

void SoftwareTarget::Clear(std::uint32_t argb) {
  ++frames_;
  replayed_ = 0;
  frame_->Clear(argb);
  frame_->ClearDepth();
}

void SoftwareTarget::Quad(const ScreenQuad& quad, const QuadStyle& style) {
  DrawQuad(*frame_, quad, style);
}

void SoftwareTarget::SetRetain(bool on) {
  retain_ = on;
  if (!on) retained_.clear();
}

void SoftwareTarget::EndFrame() {
  // What was not drawn this frame is let go.
  std::erase_if(retained_, [&](const auto& kv) { return kv.second.frame != frames_; });
}

// With unchanged input under one key, frame 1 stores it, frame 2 draws and records, and frame 3
// replays. A change in frame 4 stores the new input and starts over.
void SoftwareTarget::Triangles(std::span<const ClipVertex> vertices,
                               std::span<const std::uint32_t> indices, const TriangleStyle& style,
                               bool flip, DrawKey key) {
  Framebuffer& frame = *frame_;
  if (!retain_ || key == DrawKey{}) {
    DrawTriangles(frame, vertices, indices, style, flip);
    return;
  }
  Retained& kept = retained_[key];
  // Stamped before the comparison, so a list whose input changed still keeps its entry through
  // EndFrame.
  kept.frame = frames_;
  // A texture no serial vouches for may change under the same address: never replayed.
  const std::uint64_t serial = style.texture ? style.texture->serial : 0;
  const bool vouched = !style.texture || serial != 0;
  const TriangleStyle& k = kept.style;
  // Sizes are compared before contents, so neither memcmp nor equal reads past the kept arrays. A
  // new entry has width 0 and matches no real frame.
  const bool same =
      vouched && kept.width == frame.width() && kept.height == frame.height() &&
      kept.flip == flip && k.texture == style.texture && kept.texture_serial == serial &&
      k.uv_offset == style.uv_offset && k.depth_test == style.depth_test &&
      k.depth_write == style.depth_write && k.cull_back == style.cull_back &&
      k.repeat == style.repeat && k.additive == style.additive &&
      kept.vertices.size() == vertices.size() && kept.indices.size() == indices.size() &&
      std::memcmp(kept.vertices.data(), vertices.data(), vertices.size() * sizeof(ClipVertex)) ==
          0 &&
      std::equal(indices.begin(), indices.end(), kept.indices.begin());
  if (same && kept.recorded) {
    Replay(frame, kept.record, style);
    ++replayed_;
    return;
  }
  if (same) {
    // Still twice running: keep what it draws this time.
    DrawTriangles(frame, vertices, indices, style, flip, &kept.record);
    kept.recorded = true;
    return;
  }
  DrawTriangles(frame, vertices, indices, style, flip);
  kept.vertices.assign(vertices.begin(), vertices.end());
  kept.indices.assign(indices.begin(), indices.end());
  kept.style = style;
  kept.texture_serial = serial;
  kept.flip = flip;
  kept.width = frame.width();
  kept.height = frame.height();
  // Any spans recorded earlier belong to the replaced input and must not be replayed.
  kept.recorded = false;
}

}  // namespace tb::frontend
