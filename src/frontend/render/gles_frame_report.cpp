// GlesTarget::DescribeLastFrame: a readable list of the last frame's draws.
#include <cstdio>
#include <string>

#include "frontend/render/gles_target.h"

namespace tb::frontend {

// Turns the kept submissions of the last frame into text, one line per clear, depth clear or draw
// in the order they were submitted, then one line of totals. Each piece is formatted into the same
// fixed buffer and appended before the next overwrites it; snprintf cuts a piece that would not
// fit.
std::string GlesTarget::DescribeLastFrame() const {
  std::string out;
  char line[256];
  for (const Submission& s : last_subs_) {
    if (s.kind == Command::kClear) {
      // The mask drops alpha to keep six digits: 0xff102030 prints as #102030.
      std::snprintf(line, sizeof line, "clear #%06x\n", s.colour & 0xffffffu);
      out += line;
      continue;
    }
    if (s.kind == Command::kClearDepth) {
      out += "depth clear\n";
      continue;
    }
    std::size_t triangles = s.in / 3;
    const char* what = "triangles";
    if (s.kind == Command::kMesh) {
      what = "mesh";
      triangles = 0;
      // For a mesh, v0 is its index among the frame's mesh calls. The mesh pointer serves only as
      // a lookup key and is not followed here; with no entry the count stays 0.
      if (s.v0 < last_mesh_calls_.size()) {
        const auto it = meshes_.find(static_cast<const Mesh*>(last_mesh_calls_[s.v0].mesh));
        if (it != meshes_.end()) triangles = it->second.indices.size() / 3;
      }
    }
    const State& st = s.state;
    const char* blend = st.additive ? "added" : (st.opaque ? "opaque" : "blended");
    std::snprintf(
        line, sizeof line,
        "%s %d,%d-%d,%d %dx%d %s depth %s/%s%s texture %u kind %u%s%s%s%s%s, %zu triangles", what,
        s.box.x0, s.box.y0, s.box.x1, s.box.y1, s.box.x1 - s.box.x0, s.box.y1 - s.box.y0, blend,
        st.depth_test ? "test" : "-", st.depth_write ? "write" : "-", st.cull ? " culled" : "",
        st.texture, unsigned{st.kind}, (st.kind & kSampled) ? " sampled" : "",
        (st.kind & kClamped) ? " clamped" : "", (st.kind & kRadial) ? " radial" : "",
        (st.kind & kKeptBack) ? " kept-back" : "", st.nearest ? " nearest" : "", triangles);
    out += line;
    // A ground of -1 means no plan, and a plan counts only once SplitGrounds has split it into a
    // clear and marks.
    if (s.ground >= 0 && static_cast<std::size_t>(s.ground) < last_grounds_.size() &&
        last_grounds_[static_cast<std::size_t>(s.ground)].split) {
      const GroundPlan& g = last_grounds_[static_cast<std::size_t>(s.ground)];
      double pixels = 0;
      for (const MarkRect& m : g.marks) {
        pixels += (m.x1 - m.x0) * static_cast<double>(m.y1 - m.y0);
      }
      std::snprintf(line, sizeof line, ", its ground cleared to #%06x, %zu marks of %.0f pixels",
                    g.clear & 0xffffffu, g.marks.size(), pixels);
      out += line;
    }
    // A scissor with no width means the draw is not clipped.
    if (st.scissor.x1 > st.scissor.x0) {
      std::snprintf(line, sizeof line, " clip %d,%d-%d,%d", st.scissor.x0, st.scissor.y0,
                    st.scissor.x1, st.scissor.y1);
      out += line;
    }
    out += '\n';
  }
  // A frame without submissions gives an empty string, without the totals.
  if (last_subs_.empty()) return out;
  std::snprintf(line, sizeof line, "layers %.2f, %d clear(s) left to a backdrop%s\n", layers_,
                colours_kept_, interface_from_layer() ? ", the interface laid from its layer" : "");
  out += line;
  return out;
}

}  // namespace tb::frontend
