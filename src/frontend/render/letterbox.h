// Fitting the logical portrait screen into a window of any shape: the largest centred
// rectangle of the logical aspect, with bars on the other sides, and the mapping of window
// points (mouse) and normalised window coordinates (touch) back to logical pixels.
#pragma once

#include <glm/vec2.hpp>

namespace tb::frontend {

struct Letterbox {
  int logical_width = 720;
  int logical_height = 1280;
  // The drawn rectangle in output pixels.
  float x = 0, y = 0, width = 720, height = 1280;
  // Output pixels per window point (above 1 on high-density displays).
  glm::vec2 pixels_per_point{1.0f};
  glm::vec2 output_size{720.0f, 1280.0f};  // output pixels

  // Mouse positions (window points) to logical pixels; outside the picture clamps to its edge.
  glm::vec2 PointToLogical(glm::vec2 window_point) const;
  // Touch positions (0 to 1 across the window) to logical pixels.
  glm::vec2 NormalisedToLogical(glm::vec2 normalised) const;
  // Output pixels to logical pixels.
  glm::vec2 PixelToLogical(glm::vec2 pixel) const;
  // Whether an output pixel lies on the picture (not on a bar).
  bool ContainsPixel(glm::vec2 pixel) const;
  bool ContainsPoint(glm::vec2 window_point) const {
    return ContainsPixel(window_point * pixels_per_point);
  }
  bool ContainsNormalised(glm::vec2 n) const { return ContainsPixel(n * output_size); }
};

// The letterbox for a window of `window_points` whose drawable is `output_pixels`.
Letterbox FitLetterbox(int logical_width, int logical_height, glm::vec2 window_points,
                       glm::vec2 output_pixels);

}  // namespace tb::frontend
