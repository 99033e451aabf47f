/*
 * FitLetterbox computes the picture's rectangle and the window's scale factors once, and the
 * mapping methods then read those fields. Points and normalised positions are first turned into
 * output pixels, so PixelToLogical holds the only conversion to logical pixels. Sizes are raised
 * to at least 1 before anything is divided by them.
 */
#include "frontend/render/letterbox.h"

#include <algorithm>
#include <cmath>
#include <glm/common.hpp>

namespace tb::frontend {

Letterbox FitLetterbox(int logical_width, int logical_height, glm::vec2 window_points,
                       glm::vec2 output_pixels) {
  Letterbox b;
  b.logical_width = std::max(1, logical_width);
  b.logical_height = std::max(1, logical_height);
  b.output_size = glm::max(output_pixels, glm::vec2(1.0f));
  const glm::vec2 points = glm::max(window_points, glm::vec2(1.0f));
  b.pixels_per_point = b.output_size / points;
  // The tighter axis decides: 720 x 1280 in 1920 x 1080 gives min(2.667, 0.844), so a picture 607
  // x 1080 at x 656, y 0.
  const float scale =
      std::min(b.output_size.x / b.logical_width, b.output_size.y / b.logical_height);
  // Whole output pixels, so the picture's edges are sharp.
  b.width = std::floor(b.logical_width * scale);
  b.height = std::floor(b.logical_height * scale);
  b.x = std::floor((b.output_size.x - b.width) * 0.5f);
  b.y = std::floor((b.output_size.y - b.height) * 0.5f);
  return b;
}

glm::vec2 Letterbox::PixelToLogical(glm::vec2 pixel) const {
  const glm::vec2 rel((pixel.x - x) / width, (pixel.y - y) / height);
  const glm::vec2 p = rel * glm::vec2(logical_width, logical_height);
  // Stops just short of the full size, so rounding down still gives a pixel on the screen, 719 at
  // most for a width of 720.
  return glm::clamp(p, glm::vec2(0.0f), glm::vec2(logical_width - 1e-3f, logical_height - 1e-3f));
}

bool Letterbox::ContainsPixel(glm::vec2 pixel) const {
  return pixel.x >= x && pixel.y >= y && pixel.x < x + width && pixel.y < y + height;
}

glm::vec2 Letterbox::PointToLogical(glm::vec2 window_point) const {
  return PixelToLogical(window_point * pixels_per_point);
}

glm::vec2 Letterbox::NormalisedToLogical(glm::vec2 normalised) const {
  return PixelToLogical(normalised * output_size);
}

}  // namespace tb::frontend
