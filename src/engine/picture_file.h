// Pictures the content ships as files (content/textures/*.png), decoded to RGBA when the
// content is read, so that every renderer draws them from the same pixels.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace tb {

struct DecodedPicture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;  // rows top first, 4 bytes a pixel, not premultiplied
};

// Decodes a PNG no larger than `max_side` pixels a side (checked from its header before any
// pixel is decoded); nothing for anything else.
std::optional<DecodedPicture> DecodePicture(std::string_view bytes, int max_side);

}  // namespace tb
